"""The shell's own operations that read the windows, the application and paths, and the dialog
service's message, open and save, called from both windows through the real bridge.

The shell probe is the real shell with pages that call those operations: each page writes what
it was answered, as one JSON text, into the application's configuration folder
(`<window>-reads.csv`), and notes the answers of its dialogs in the recent-files list.
"""

import json
import os
import subprocess
import unittest

import accessible as a11y
import veltrane_e2e as e2e
from test_dialogs import ENTER_EVIDENCE, NEW, OPEN, PRINT, SAVE, SAVE_AS, DialogDriver

SCREEN = (1600, 1000)
POINTER = (123, 45)


def probe_executable():
    probe = os.path.join(os.path.dirname(e2e.executable()), "veltrane-shell-probe")
    if not os.path.exists(probe):
        raise unittest.SkipTest("the shell probe is not built")
    return probe


def absolute_origin(window):
    """Where the window's client area starts on the screen, as the X server reports it."""
    result = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True, check=True)
    values = dict(line.strip().split(":", 1) for line in result.stdout.splitlines() if ":" in line)
    return int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"])


class ShellOperationsTest(DialogDriver, e2e.ProgramFixture, unittest.TestCase):
    def setUp(self):
        super().setUp()
        subprocess.run(["xdotool", "mousemove", str(POINTER[0]), str(POINTER[1])], check=True)
        self.launched = self.home.project("probe.ach")
        self.instance = self.launch(self.launched, program=probe_executable())
        e2e.wait_until(lambda: self.home.recent()[:1] == ["probe ready"], 60, "the probe page")
        self.main_window = e2e.main_window()
        self.app = a11y.application(self.instance.process.pid)

    def reads(self, window):
        path = os.path.join(os.path.dirname(self.home.settings_file), f"{window}-reads.csv")
        with open(path, encoding="utf-8") as handle:
            return json.load(handle)

    def open_help(self):
        a11y.choose_menu(self.app, "Help", "Veltrane Help")
        e2e.wait_until(lambda: self.note() == "help message asked", 30, "the help page's reads")
        return e2e.wait_until(lambda: e2e.x_windows_named("Veltrane Help"), 10, "the help window")[0]

    def answered(self, reads, name):
        self.assertIn("ok", reads[name], f"{name}: {reads[name]}")
        return reads[name]["ok"]

    def check_window_reads(self, reads, window, title, labels):
        answered = lambda name: self.answered(reads, name)  # noqa: E731
        width, height = e2e.window_geometry(window)[2:]
        x, y = absolute_origin(window)
        self.assertEqual(answered("window:title"), title)
        self.assertEqual(answered("window:get_all_windows"), labels)
        self.assertEqual(answered("window:scale_factor"), 1.0)
        self.assertEqual(answered("window:inner_size"), {"width": width, "height": height})
        self.assertEqual(answered("window:inner_position"), {"x": x, "y": y})
        outer_position = answered("window:outer_position")
        outer_size = answered("window:outer_size")
        # The window manager's frame is around the client area.
        self.assertLessEqual((outer_position["x"], outer_position["y"]), (x, y))
        self.assertGreater(outer_size["height"], height)
        self.assertGreaterEqual(outer_size["width"], width)
        flags = {"is_visible": True, "is_decorated": True, "is_resizable": True, "is_closable": True,
                 "is_enabled": True, "is_maximizable": True, "is_minimizable": True,
                 "is_fullscreen": False, "is_minimized": False, "is_maximized": False,
                 "is_always_on_top": False}
        for flag, value in flags.items():
            self.assertIs(answered(f"window:{flag}"), value, flag)
        self.assertIs(answered("window:is_focused"), True)
        self.assertEqual(answered("window:theme"), "light")
        self.assertEqual(answered("window:cursor_position"), {"x": POINTER[0], "y": POINTER[1]})

        monitor = {"size": {"width": SCREEN[0], "height": SCREEN[1]}, "position": {"x": 0, "y": 0},
                   "scaleFactor": 1.0}
        monitors = answered("window:available_monitors")
        self.assertEqual(len(monitors), 1)
        self.assertEqual({key: monitors[0][key] for key in monitor}, monitor)
        self.assertEqual(set(monitors[0]), {"name", "size", "position", "workArea", "scaleFactor"})
        self.assertEqual(set(monitors[0]["workArea"]), {"position", "size"})
        for read in ("window:current_monitor", "window:primary_monitor",
                     "window:monitor_from_point inside"):
            self.assertEqual(answered(read), monitors[0], read)
        self.assertIsNone(answered("window:monitor_from_point outside"))

        self.assertEqual(answered("webview:get_all_webviews"),
                         [{"windowLabel": label, "label": label} for label in labels])
        view_position = answered("webview:webview_position")
        view_size = answered("webview:webview_size")
        self.assertEqual(view_position["x"], 0)
        self.assertEqual(view_size["width"], width)
        # Only the main window has a menu bar above its web view.
        self.assertEqual(view_position["y"] + view_size["height"], height)
        return view_position["y"]

    def check_application_and_refusals(self, reads):
        answered = lambda name: self.answered(reads, name)  # noqa: E731
        self.assertEqual(answered("app:name"), "Veltrane")
        self.assertEqual(answered("app:version"), "0.2.1")
        self.assertEqual(answered("app:identifier"), e2e.APP_ID)
        self.assertRegex(answered("app:shell_version"), r"^2\.\d+\.\d+$")
        self.assertIsNone(answered("app:bundle_type"))
        self.assertIs(answered("app:supports_multiple_windows"), True)
        self.assertEqual(answered("path:join"), "b.ach")
        self.assertEqual(answered("path:resolve_directory"), os.path.dirname(self.home.settings_file))
        self.assertEqual(reads["window:title of nowhere"], {"err": 'no window with the label "nowhere"'})
        for operation in ("tray:new", "window:internal_toggle_maximize"):
            self.assertEqual(reads[operation],
                             {"err": f"{operation} is allowed but not supported by this program"})
        self.assertEqual(reads["window:set_title"], {"err": "window:set_title not allowed"})

    def test_both_windows_read_themselves_the_other_window_and_the_application(self):
        # The page reads its window once it is framed and focused.
        a11y.wait_active(a11y.wait_window(self.app, "frame", "Veltrane"))
        a11y.choose_menu(self.app, *ENTER_EVIDENCE)
        e2e.wait_until(lambda: self.note() == "main reads written", 20, "the main reads")
        main = self.reads("main")
        menu_height = self.check_window_reads(main, self.main_window, "Veltrane", ["main"])
        self.assertGreater(menu_height, 0)
        self.check_application_and_refusals(main)

        help_window = self.open_help()
        e2e.wait_until(lambda: "help reads written" in self.home.recent(), 10, "the help reads")
        help_reads = self.reads("help")
        self.assertEqual(self.check_window_reads(help_reads, help_window, "Veltrane Help", ["help", "main"]), 0)
        self.check_application_and_refusals(help_reads)
        # The help window reads the main window by its label.
        self.assertEqual(self.answered(help_reads, "window:inner_size of main"),
                         self.answered(main, "window:inner_size"))
        # Reading changed nothing.
        self.assertEqual(e2e.x_windows_named("Veltrane"), [self.main_window])
        self.assertEqual(e2e.window_geometry(self.main_window)[2:],
                         tuple(self.answered(main, "window:inner_size").values()))

    def test_the_main_window_shows_when_its_page_asks_for_the_pending_file(self):
        # The probe page read its window's visibility just before and just after asking.
        self.assertEqual(self.home.recent()[1], 'visible before ready {"ok":false}, after {"ok":true}')

    def test_message_dialog_answers_the_pressed_button(self):
        dialog = self.open_dialog(NEW, "message")
        self.assertEqual(e2e.window_name(dialog), "Probe question")
        # Enter presses the first button, which holds the focus.
        self.assertEqual(self.press_key("message", "Return", focused="Yes"), {"ok": "Yes"})

        dialog = self.open_dialog(PRINT, "message")
        self.assertEqual(e2e.window_name(dialog), "Veltrane", "the title defaults to the product name")
        self.key_in_dialog("Tab", focused="Keep")
        self.assertEqual(self.press_key("message", "Return", focused="Drop"), {"ok": "Drop"})
        self.open_dialog(NEW, "message")
        self.assertEqual(self.press_key("message", "Escape"), {"ok": "No"})
        # A dialog after one closed with Escape takes the keyboard as well.
        self.open_dialog(NEW, "message")
        self.assertEqual(self.press_key("message", "Return", focused="Yes"), {"ok": "Yes"})

    def test_escape_answers_the_message_dialogs_cancel_button(self):
        self.open_dialog(PRINT, "message")
        self.assertEqual(self.press_key("message", "Escape"), {"ok": "Later"})

    def test_open_and_save_dialogs_start_in_the_given_folder_and_answer_the_chosen_path(self):
        dialog = self.open_dialog(OPEN, "open")
        self.assertEqual(e2e.window_name(dialog), "Pick a matrix")
        a11y.set_text(a11y.location_field(self.shown), self.launched)
        self.assertEqual(self.press("open", "Open"), {"ok": self.launched})

        dialog = self.open_dialog(SAVE_AS, "save")
        self.assertEqual(e2e.window_name(dialog), "Keep the matrix")
        # The name is offered as given: this dialog adds no extension of its own.
        self.assertEqual(self.press("save", "Save"), {"ok": os.path.join(self.home.work, "draft")})
        self.assertFalse(os.path.exists(os.path.join(self.home.work, "draft")), "a dialog writes nothing")

        a11y.choose_menu(self.app, *SAVE)
        refused = self.answer("several")
        self.assertIn("not supported", refused["err"])

        self.open_dialog(OPEN, "open")
        self.assertEqual(self.press_key("open", "Escape"), {"ok": None})
        # The next dialog, after one closed with Escape, takes the keyboard too.
        self.open_dialog(OPEN, "open")
        self.assertEqual(self.press_key("open", "Escape"), {"ok": None})

    def test_the_help_window_shows_the_three_dialogs(self):
        self.open_help()
        for name, title, roles, button, answer in (
                ("help message", "Help message", "alert", "OK", {"ok": "Ok"}),
                ("help open", "Help open", "file chooser", "Cancel", {"ok": None}),
                ("help save", "Help save", "file chooser", "Save", None)):
            with self.subTest(dialog=name):
                e2e.wait_until(lambda: self.note() == f"{name} asked", 20, f"the {name} command")
                e2e.wait_until(lambda: e2e.x_windows_named(title), 20, f"the {name} dialog")
                a11y.press(a11y.wait_window(self.app, roles), button)
                # The page goes on to its next dialog at once: the answer is among the notes.
                prefix = f"{name} answered "
                note = e2e.wait_until(
                    lambda: next((n for n in self.home.recent() if n.startswith(prefix)), None), 20,
                    f"the answer of {name}")
                answered = json.loads(note[len(prefix):])
                if answer is not None:
                    self.assertEqual(answered, answer)
                else:
                    # The offered name in the start folder, the process's working folder.
                    self.assertEqual(answered, {"ok": os.path.join(self.home.work, "notes.ach")})
        e2e.wait_until(lambda: self.note() == "help probe done", 10, "the help probe's end")


if __name__ == "__main__":
    e2e.main()
