"""The open dialog chooses one existing file, and every dialog carries the product's name. Driven
through the dialog probe (see test_dialogs) under a virtual display, through the accessibility
bus."""

import os
import unittest

import accessible as a11y
import veltrane_e2e as e2e
from test_dialogs import NEW, OPEN, PRINT, SAVE_AS, DialogTest


class DialogCheckTest(DialogTest):

    def test_open_dialog_keeps_a_typed_name_that_names_no_file_and_answers_an_existing_one(self):
        chosen = self.home.project("chosen.ach")
        self.open_dialog(OPEN, "open")
        missing = os.path.join(self.home.work, "missing.ach")
        a11y.choose_file(self.shown, missing, "Open")
        # Still open, in the folder of the typed name, shown afresh without the refused name:
        # the existing file named next is its one answer (had it answered the missing one, it
        # would have closed before).
        e2e.wait_until(lambda: a11y.showing(self.shown) and missing not in a11y.field_texts(self.shown),
                       20, "the open dialog, shown again")
        a11y.choose_file(self.shown, chosen, "Open")
        self.assertEqual(self.answer("open"), chosen)
        answers = [note for note in self.home.recent() if note.startswith("open answered ")]
        self.assertEqual(len(answers), 1, f"the dialog answered more than once: {answers}")

    def test_every_dialog_is_named_after_the_product(self):
        for menu, name in ((OPEN, "open"), (SAVE_AS, "save"), (PRINT, "export"), (NEW, "discard")):
            with self.subTest(dialog=name):
                dialog = self.open_dialog(menu, name)
                self.assertEqual(e2e.window_name(dialog), "Veltrane")
                self.press(name, "Cancel")


def load_tests(loader, tests, pattern):
    # Only the cases above: the inherited ones run in test_dialogs.
    names = [name for name in vars(DialogCheckTest) if name.startswith("test_")]
    return unittest.TestSuite(DialogCheckTest(name) for name in names)


if __name__ == "__main__":
    e2e.main()
