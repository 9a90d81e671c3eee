"""The native dialogs of the real shell, driven under a virtual display through the accessibility
bus, with the keyboard where a key is what is tested.

The dialog probe is the real shell with a small page that calls the dialog commands on menu
entries and notes each answer in the recent-files list of the settings file. The file on its
command line becomes the page's pending path, which it offers as the save suggestion.
"""

import json
import os
import unittest

import accessible as a11y
import veltrane_e2e as e2e


def probe_executable():
    probe = os.path.join(os.path.dirname(e2e.executable()), "veltrane-dialog-probe")
    if not os.path.exists(probe):
        raise unittest.SkipTest("the dialog probe is not built")
    return probe


key = e2e.key

# The probe pages' menu entries, each of which opens one dialog.
NEW = ("File", "New")
OPEN = ("File", "Open…")
SAVE = ("File", "Save")
SAVE_AS = ("File", "Save As…")
PRINT = ("File", "Print")
ENTER_EVIDENCE = ("Matrix", "Enter Evidence mode")
DIALOG_ROLES = ("file chooser", "alert", "dialog")


class DialogDriver:
    """Drives the dialogs that a probe page opens on menu entries and reads the answers it notes
    in the recent-files list. Needs `self.home`, `self.main_window` and `self.app`, the program
    on the accessibility bus."""

    def note(self):
        notes = self.home.recent()
        return notes[0] if notes else None

    def open_dialog(self, menu, name):
        """Chooses the menu entry; gives the X window of the dialog that opens, and keeps it and
        its accessible in `self.dialog` and `self.shown`."""
        before_x, before = e2e.visible_windows("name"), a11y.windows(self.app, DIALOG_ROLES)
        a11y.choose_menu(self.app, *menu)
        e2e.wait_until(lambda: self.note() == f"{name} asked", 20, f"the {name} command")
        self.dialog = e2e.window_shown_since(before_x, f"the {name} dialog")
        self.shown = a11y.wait_window(self.app, DIALOG_ROLES, other_than=before)
        return self.dialog

    def answer(self, name):
        prefix = f"{name} answered "
        note = e2e.wait_until(lambda: (self.note() or "").startswith(prefix) and self.note(), 20,
                              f"the answer of {name}")
        return json.loads(note[len(prefix):])

    def press(self, name, button):
        """Presses the dialog's button; gives the dialog's answer."""
        a11y.press(self.shown, button)
        return self.answer(name)

    def press_key(self, name, single_key, focused=None):
        """Presses the key once the dialog, and its widget named `focused` if given, holds the
        keyboard; gives the dialog's answer."""
        self.key_in_dialog(single_key, focused)
        return self.answer(name)

    def key_in_dialog(self, single_key, focused=None):
        test = None if focused is None else (lambda accessible: a11y.name(accessible) == focused)
        a11y.wait_focus(self.shown, test, x_window=self.dialog)
        key(single_key)

    def replace_name(self, name, text, accept="Save"):
        """Puts `text` in place of the offered name and accepts it; gives the dialog's answer."""
        a11y.set_text(a11y.name_field(self.shown), text)
        return self.press(name, accept)


class DialogTest(DialogDriver, e2e.ProgramFixture, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.cases = os.path.join(self.home.work, "cases")
        os.makedirs(self.cases)
        # Not created: the dialog offers its name in its folder, and accepting it needs no
        # confirmation of a replacement.
        self.suggestion = os.path.join(self.cases, "case.ach")
        self.instance = None
        self.start_probe()

    def start_probe(self):
        """Starts the probe program (in place of a running one), once its page is ready."""
        if self.instance is not None:
            self.instance.kill()
        # The probe's notes stand in its settings file; a new run starts without the last run's.
        if os.path.exists(self.home.settings_file):
            os.remove(self.home.settings_file)
        self.instance = self.launch(self.suggestion, program=probe_executable())
        e2e.wait_until(lambda: self.home.recent()[:1] == [f"probe ready, suggestion {self.suggestion}"],
                       60, "the probe page")
        self.main_window = e2e.main_window()
        self.app = a11y.application(self.instance.process.pid)

    def test_save_dialog_offers_the_suggested_name_in_the_suggested_folder(self):
        self.open_dialog(SAVE_AS, "save")
        self.assertEqual(a11y.text(a11y.name_field(self.shown)), "case.ach")
        self.assertEqual(self.press("save", "Save"), self.suggestion)

    def test_save_dialog_answers_the_typed_name_with_achz_added_when_it_has_no_extension(self):
        cases = [
            ("report", "report.achz"),
            ("report.ach", "report.ach"),
            ("report.txt", "report.txt"),
            ("my.notes", "my.notes"),
            (".hidden", ".hidden.achz"),
        ]
        for typed, answered in cases:
            with self.subTest(typed=typed):
                self.open_dialog(SAVE_AS, "save")
                self.assertEqual(self.replace_name("save", typed), os.path.join(self.cases, answered))
        self.assertEqual(os.listdir(self.cases), [], "a dialog writes nothing")

    def test_save_dialog_without_a_suggestion_starts_in_the_working_folder_with_no_name(self):
        self.open_dialog(SAVE, "save")
        field = a11y.name_field(self.shown)
        self.assertEqual(a11y.unselected_text(field), "", f"no name is offered: {a11y.text(field)!r}")
        self.assertEqual(self.replace_name("save", "plain"), os.path.join(self.home.work, "plain.achz"))

    def test_escape_cancels_every_dialog(self):
        # One after another in one program: a dialog closed with Escape leaves the next one the
        # keyboard.
        for menu, name, cancelled in ((SAVE_AS, "save", None), (OPEN, "open", None),
                                      (PRINT, "export", None), (NEW, "discard", False),
                                      (SAVE_AS, "save", None)):
            with self.subTest(dialog=name):
                self.open_dialog(menu, name)
                self.assertEqual(self.press_key(name, "Escape"), cancelled)

    def test_open_dialog_answers_the_chosen_file(self):
        chosen = self.home.project("chosen.ach")
        self.open_dialog(OPEN, "open")
        a11y.set_text(a11y.location_field(self.shown), chosen)
        self.assertEqual(self.press("open", "Open"), chosen)

    def test_export_dialog_ensures_the_kinds_extension(self):
        self.open_dialog(PRINT, "export")
        self.assertEqual(self.press("export", "Save"), os.path.join(self.home.work, "report.csv"))
        self.open_dialog(PRINT, "export")
        self.assertEqual(self.replace_name("export", "figures"), os.path.join(self.home.work, "figures.csv"))

    def test_discard_dialog_answers_true_only_for_discard(self):
        # Enter takes the focused default, Cancel.
        self.open_dialog(NEW, "discard")
        self.assertIs(self.press_key("discard", "Return", focused="Cancel"), False)

        self.open_dialog(NEW, "discard")
        self.assertIs(self.press("discard", "Discard"), True)

        dialog = self.open_dialog(NEW, "discard")
        e2e.request_close(dialog)  # the close box
        self.assertIs(self.answer("discard"), False)

    def test_the_event_loop_runs_while_a_dialog_is_open(self):
        dialog = self.open_dialog(SAVE_AS, "save")
        a11y.choose_menu(self.app, *ENTER_EVIDENCE)
        # The menu event reached the page, and its synchronous command was answered, with the
        # save dialog still open.
        e2e.wait_until(lambda: (self.note() or "").startswith("menu answered with 1 dialog(s) open"),
                       20, "the menu event during the dialog")
        self.assertIn(dialog, e2e.visible_windows("name"))
        self.assertIsNone(self.press("save", "Cancel"))


class PrintTest(e2e.ProgramFixture, unittest.TestCase):
    """print_page hands window.print() to the main page of the real program."""

    def test_print_opens_the_web_views_print_dialog_and_the_program_goes_on(self):
        path = self.home.project("case.ach")
        instance = self.launch(path)
        instance.wait_for_line(e2e.FRONTEND_READY)
        e2e.wait_until(lambda: self.home.recent()[:1] == [path], 60, "the opened project")
        app = a11y.application(instance.process.pid)
        a11y.choose_menu(app, *PRINT)
        dialog = a11y.wait_window(app, "dialog", "Print")
        a11y.press(dialog, "Cancel")
        a11y.wait_gone(dialog)
        self.assertIsNone(instance.process.poll())
        a11y.choose_menu(app, "File", "Quit Veltrane")
        instance.wait_for_line(e2e.EXIT_APP_LINE)
        self.assertEqual(instance.wait(30), 0)


if __name__ == "__main__":
    e2e.main()
