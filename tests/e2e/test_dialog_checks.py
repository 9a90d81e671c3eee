"""The open dialog chooses one existing file, and every dialog carries the product's name. Driven
through the dialog probe (see test_dialogs) with the keyboard under a virtual display."""

import os
import time
import unittest

import veltrane_e2e as e2e
from test_dialogs import DialogTest, key, type_text, visible_windows


class DialogCheckTest(DialogTest):
    def type_location(self, path):
        """Types an absolute path into the open dialog's location field."""
        key("ctrl+l")
        time.sleep(0.5)
        key("ctrl+a")
        type_text(path)
        time.sleep(0.5)

    def test_open_dialog_keeps_a_typed_name_that_names_no_file_and_answers_an_existing_one(self):
        chosen = self.home.project("chosen.ach")
        self.open_dialog("ctrl+o", "open")
        self.type_location(os.path.join(self.home.work, "missing.ach"))
        key("Return")
        time.sleep(2)
        self.assertEqual(self.note(), "open asked", "the dialog answered a missing file")
        # Still open, in the folder of the typed name.
        self.dialog = e2e.wait_until(lambda: sorted(visible_windows() - {self.main_window}), 10,
                                     "the open dialog, still there")[0]
        self.activate(self.dialog)
        self.type_location(chosen)
        self.assertEqual(self.press_until_answered("open", "Return"), chosen)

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
