"""The open dialog chooses one existing file, and every dialog carries the product's name. Driven
through the dialog probe (see test_dialogs) with the keyboard under a virtual display."""

import os
import unittest

import veltrane_e2e as e2e
from test_dialogs import DialogTest, key, visible_windows


class DialogCheckTest(DialogTest):

    def test_open_dialog_keeps_a_typed_name_that_names_no_file_and_answers_an_existing_one(self):
        chosen = self.home.project("chosen.ach")
        self.open_dialog("ctrl+o", "open")
        e2e.type_location(os.path.join(self.home.work, "missing.ach"), opener="ctrl+l")
        key("Return")
        # Still open, in the folder of the typed name: the existing file typed next is its one
        # answer (had it answered the missing one, it would have closed before).
        self.dialog = e2e.wait_until(lambda: sorted(visible_windows() - {self.main_window}), 10,
                                     "the open dialog, still there")[0]
        self.activate(self.dialog)
        e2e.type_location(chosen, opener="ctrl+l")
        self.assertEqual(self.press_until_answered("open", "Return"), chosen)
        answers = [note for note in self.home.recent() if note.startswith("open answered ")]
        self.assertEqual(len(answers), 1, f"the dialog answered more than once: {answers}")

    def test_every_dialog_is_named_after_the_product(self):
        for accelerator, name in (("ctrl+o", "open"), ("ctrl+shift+s", "save"), ("ctrl+p", "export"),
                                  ("ctrl+n", "discard")):
            with self.subTest(dialog=name):
                dialog = self.open_dialog(accelerator, name)
                self.assertEqual(e2e.window_name(dialog), "Veltrane")
                self.press_until_answered(name, "Escape")


def load_tests(loader, tests, pattern):
    # Only the cases above: the inherited ones run in test_dialogs.
    names = [name for name in vars(DialogCheckTest) if name.startswith("test_")]
    return unittest.TestSuite(DialogCheckTest(name) for name in names)


if __name__ == "__main__":
    e2e.main()
