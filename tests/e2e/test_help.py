"""The Help window of the real program: its size, bringing it forward, its theme, closing it."""

import os
import subprocess
import unittest

import accessible as a11y
import veltrane_e2e as e2e

HELP_TITLE = "Veltrane Help"
HELP = ("Help", "Veltrane Help")


def geometry(window):
    result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)],
                            capture_output=True, text=True, check=True)
    values = dict(line.split("=", 1) for line in result.stdout.split())
    return int(values["WIDTH"]), int(values["HEIGHT"])


def active_window():
    result = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    return int(result.stdout) if result.stdout.strip() else None


def window_picture(window, path=None):
    """Mean and spread of the window's grey levels (0 to 1); keeps the picture at `path`."""
    picture = subprocess.run(["import", "-window", str(window), "png:-"], capture_output=True,
                             check=True).stdout
    if path:
        with open(path, "wb") as handle:
            handle.write(picture)
    result = subprocess.run(["convert", "png:-", "-colorspace", "gray", "-format",
                             "%[fx:mean] %[fx:standard_deviation]", "info:"],
                            input=picture, capture_output=True, check=True)
    mean, spread = result.stdout.split()
    return float(mean), float(spread)


def painted(window, dark):
    """The page shows text (not a blank view) in the light or the dark set."""
    mean, spread = window_picture(window)
    return spread > 0.05 and (mean < 0.35 if dark else mean > 0.7)


class HelpWindowTest(e2e.ProgramFixture, unittest.TestCase):
    def setUp(self):
        super().setUp()
        path = self.home.project("case.ach")
        self.instance = self.launch(path)
        self.instance.wait_for_line(e2e.FRONTEND_READY)
        e2e.wait_until(lambda: self.home.recent()[:1] == [path], 60, "the opened project")
        self.main_window = e2e.main_window()
        self.app = a11y.application(self.instance.process.pid)

    def in_main_window(self, *menu):
        """Goes to the main window, as a person clicks it who has the Help window in front of it,
        then chooses the menu entry, if any."""
        if e2e.x_windows_named(HELP_TITLE):
            e2e.bring_forward(self.main_window)
        else:
            e2e.wait_for_keyboard(self.main_window)
        if menu:
            a11y.choose_menu(self.app, *menu)

    def open_help(self):
        self.in_main_window(*HELP)
        windows = e2e.wait_until(lambda: e2e.x_windows_named(HELP_TITLE), 20, "the Help window")
        self.assertEqual(len(windows), 1)
        return windows[0]

    def wait_painted(self, window, dark, what):
        # A picture of a window shows what is on screen there: bring it to the top first.
        subprocess.run(["xdotool", "windowraise", str(window)], check=False)
        e2e.wait_until(lambda: painted(window, dark), 30, what)

    def choose_appearance(self, appearance):
        """View → Appearance, then System, Light or Dark."""
        a11y.choose_menu(self.app, "View", "Appearance", appearance)

    def test_help_window_opens_at_its_size_and_comes_forward_without_a_second_window(self):
        help_window = self.open_help()
        self.assertEqual(geometry(help_window), (640, 760))
        self.wait_painted(help_window, dark=False, what="the Help page")

        # A second show_help while it is open and behind: the same window comes forward.
        self.in_main_window(*HELP)
        e2e.wait_until(lambda: active_window() == help_window, 10, "the Help window to come forward")
        self.assertEqual(e2e.x_windows_named(HELP_TITLE), [help_window])

        # Minimised, it is restored and shown again.
        subprocess.run(["xdotool", "windowminimize", "--sync", str(help_window)], check=True)
        self.assertEqual(e2e.x_windows_named(HELP_TITLE), [])
        self.in_main_window(*HELP)
        self.assertEqual(e2e.wait_until(lambda: e2e.x_windows_named(HELP_TITLE), 10, "the restored window"),
                         [help_window])

        # It cannot be made smaller than its minimum.
        subprocess.run(["xdotool", "windowsize", str(help_window), "200", "150"], check=False)
        width, height = e2e.wait_until(lambda: geometry(help_window) != (640, 760) and geometry(help_window),
                                       10, "the Help window to be resized")
        self.assertGreaterEqual(width, 360)
        self.assertGreaterEqual(height, 320)

    def test_help_window_follows_the_theme_and_closes_normally(self):
        artifacts = e2e.artifacts_dir()
        help_window = self.open_help()
        self.wait_painted(help_window, dark=False, what="the light Help page")
        window_picture(help_window, os.path.join(artifacts, "help-window-light.png"))

        self.choose_appearance("Dark")
        self.wait_painted(help_window, dark=True, what="the Help page to turn dark")
        window_picture(help_window, os.path.join(artifacts, "help-window-dark.png"))

        # The Help window closes as asked, and the program goes on.
        e2e.request_close(help_window)
        e2e.wait_until(lambda: not e2e.x_windows_named(HELP_TITLE), 10, "the Help window to close")
        self.assertIsNone(self.instance.process.poll())
        # Under load the window manager may take a moment to settle after the close.
        e2e.wait_until(lambda: e2e.x_windows_named("Veltrane") == [self.main_window], 10,
                       "the main window to stay open")
        self.assertNotIn(e2e.EXIT_APP_LINE, self.instance.stderr_lines())

        # A new one is created at its size, in the theme chosen meanwhile.
        reopened = self.open_help()
        self.assertEqual(geometry(reopened), (640, 760))
        self.wait_painted(reopened, dark=True, what="the new Help window, dark")

        self.choose_appearance("Light")
        self.wait_painted(reopened, dark=False, what="the Help page to turn light")


if __name__ == "__main__":
    e2e.main()
