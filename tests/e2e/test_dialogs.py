"""The native dialogs of the real shell, driven with the keyboard under a virtual display.

The dialog probe is the real shell with a small page that calls the dialog commands on menu
accelerators and notes each answer in the recent-files list of the settings file. The file on
its command line becomes the page's pending path, which it offers as the save suggestion.
"""

import json
import os
import subprocess
import time
import unittest

import veltrane_e2e as e2e


def probe_executable():
    probe = os.path.join(os.path.dirname(e2e.executable()), "veltrane-dialog-probe")
    if not os.path.exists(probe):
        raise unittest.SkipTest("the dialog probe is not built")
    return probe


def visible_windows():
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                            capture_output=True, text=True)
    return {int(line) for line in result.stdout.split()}


def active_window():
    result = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    return int(result.stdout) if result.stdout.strip() else None


key = e2e.key


class DialogDriver:
    """Drives the dialogs that a probe page opens on menu accelerators and reads the answers it
    notes in the recent-files list. Needs `self.home` and `self.main_window`."""

    def note(self):
        notes = self.home.recent()
        return notes[0] if notes else None

    def open_dialog(self, accelerator, name):
        """Sends the accelerator to the main window; gives the dialog window that opens."""
        # The window manager hands the focus back to the main window when a dialog closes;
        # that must be over before the next dialog opens, or it takes the focus from it.
        self.activate(self.main_window)
        before = visible_windows()
        key(accelerator)
        e2e.wait_until(lambda: self.note() == f"{name} asked", 20, f"the {name} command")
        self.dialog = e2e.wait_until(lambda: sorted(visible_windows() - before), 20, f"the {name} dialog")[0]
        self.activate(self.dialog)
        return self.dialog

    def activate(self, window):
        e2e.wait_for_keyboard(window)

    def answer(self, name, timeout=20):
        prefix = f"{name} answered "
        note = e2e.wait_until(lambda: (self.note() or "").startswith(prefix) and self.note(), timeout,
                              f"the answer of {name}")
        return json.loads(note[len(prefix):])

    def press_until_answered(self, name, single_key):
        """A key a freshly mapped dialog may still miss under load is pressed again; pressing
        it twice answers the same."""
        for _ in range(3):
            if self.dialog not in visible_windows():
                return self.answer(name)  # answered: the answer is on its way
            # The keyboard as the X server hands it out, not the window manager's idea of the
            # active window, which a late focus change can leave behind.
            self.activate(self.dialog)
            key(single_key)
            try:
                return self.answer(name, timeout=5)
            except AssertionError:
                continue
        e2e.screenshot(f"unanswered-{name}-dialog.png")  # what the dialog showed instead
        return self.answer(name)

    def replace_name(self, name, text, select_all=True):
        """Types `text` over the offered name and accepts it; gives the dialog's answer."""
        e2e.type_into(self.dialog, text, ("ctrl+a",) if select_all else ())
        return self.press_until_answered(name, "Return")


class DialogTest(DialogDriver, unittest.TestCase):
    def setUp(self):
        self.home = e2e.Home()
        self.window_manager = e2e.WindowManager()
        self.cases = os.path.join(self.home.work, "cases")
        os.makedirs(self.cases)
        # Not created: the dialog offers its name in its folder, and accepting it needs no
        # confirmation of a replacement.
        self.suggestion = os.path.join(self.cases, "case.ach")
        self.instance = e2e.Instance(self.home, self.suggestion, program=probe_executable())
        e2e.wait_until(lambda: self.home.recent()[:1] == [f"probe ready, suggestion {self.suggestion}"],
                       60, "the probe page")
        self.main_window = e2e.wait_until(lambda: e2e.x_windows_named("Veltrane"), 10, "the main window")[0]

    def tearDown(self):
        self.instance.kill()
        self.window_manager.stop()
        self.home.remove()

    def test_save_dialog_offers_the_suggested_name_in_the_suggested_folder(self):
        self.open_dialog("ctrl+shift+s", "save")
        self.assertEqual(self.press_until_answered("save", "Return"), self.suggestion)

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
                self.open_dialog("ctrl+shift+s", "save")
                self.assertEqual(self.replace_name("save", typed), os.path.join(self.cases, answered))
        self.assertEqual(os.listdir(self.cases), [], "a dialog writes nothing")

    def test_save_dialog_without_a_suggestion_starts_in_the_working_folder_with_no_name(self):
        self.open_dialog("ctrl+s", "save")
        # Typed without selecting first: an offered name would still be in front of it.
        self.assertEqual(self.replace_name("save", "plain", select_all=False),
                         os.path.join(self.home.work, "plain.achz"))

    def test_escape_cancels_every_dialog(self):
        for accelerator, name, cancelled in (("ctrl+shift+s", "save", None), ("ctrl+o", "open", None),
                                             ("ctrl+p", "export", None), ("ctrl+n", "discard", False)):
            with self.subTest(dialog=name):
                self.open_dialog(accelerator, name)
                self.assertEqual(self.press_until_answered(name, "Escape"), cancelled)

    def test_open_dialog_answers_the_chosen_file(self):
        chosen = self.home.project("chosen.ach")
        self.open_dialog("ctrl+o", "open")
        e2e.type_location(chosen)
        self.assertEqual(self.press_until_answered("open", "Return"), chosen)

    def test_export_dialog_ensures_the_kinds_extension(self):
        self.open_dialog("ctrl+p", "export")
        self.assertEqual(self.press_until_answered("export", "Return"),
                         os.path.join(self.home.work, "report.csv"))
        self.open_dialog("ctrl+p", "export")
        self.assertEqual(self.replace_name("export", "figures"), os.path.join(self.home.work, "figures.csv"))

    def test_discard_dialog_answers_true_only_for_discard(self):
        # Enter takes the focused default, Cancel; Discard is one step back.
        self.open_dialog("ctrl+n", "discard")
        self.assertIs(self.press_until_answered("discard", "Return"), False)

        self.open_dialog("ctrl+n", "discard")
        key("shift+Tab", "Return")
        self.assertIs(self.answer("discard"), True)

        dialog = self.open_dialog("ctrl+n", "discard")
        e2e.request_close(dialog)  # the close box
        self.assertIs(self.answer("discard"), False)

    def test_the_event_loop_runs_while_a_dialog_is_open(self):
        dialog = self.open_dialog("ctrl+shift+s", "save")
        e2e.wait_for_keyboard(self.main_window)
        key("ctrl+e")
        # The menu event reached the page, and its synchronous command was answered, with the
        # save dialog still open.
        e2e.wait_until(lambda: (self.note() or "").startswith("menu answered with 1 dialog(s) open"),
                       20, "the menu event during the dialog")
        self.assertIn(dialog, visible_windows())
        self.activate(dialog)
        key("Escape")
        self.assertIsNone(self.answer("save"))


class PrintTest(unittest.TestCase):
    """print_page hands window.print() to the main page of the real program."""

    def setUp(self):
        self.home = e2e.Home()
        self.window_manager = e2e.WindowManager()

    def tearDown(self):
        self.window_manager.stop()
        self.home.remove()

    def test_print_opens_the_web_views_print_dialog_and_the_program_goes_on(self):
        path = self.home.project("case.ach")
        instance = e2e.Instance(self.home, path)
        try:
            instance.wait_for_line(e2e.FRONTEND_READY)
            e2e.wait_until(lambda: self.home.recent()[:1] == [path], 60, "the opened project")
            main_window = e2e.x_windows_named("Veltrane")[0]
            e2e.wait_for_keyboard(main_window)
            key("ctrl+p")
            dialog = e2e.wait_until(lambda: e2e.x_windows_named("Print"), 30, "the print dialog")[0]
            e2e.wait_for_keyboard(dialog)
            key("Escape")
            e2e.wait_until(lambda: not e2e.x_windows_named("Print"), 10, "the print dialog to close")
            self.assertIsNone(instance.process.poll())
            e2e.wait_for_keyboard(main_window)
            key("ctrl+q")
            instance.wait_for_line(e2e.EXIT_APP_LINE)
            self.assertEqual(instance.wait(30), 0)
        finally:
            instance.kill()


if __name__ == "__main__":
    e2e.main()
