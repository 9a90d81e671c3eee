"""The native window theme of the real program follows View > Appearance, also when the page sends
the same theme again and again (every render of the page reports its menu state), and also when
chosen from the keyboard while the page is slow to answer."""

import os
import signal
import subprocess
import unittest

import accessible as a11y
import veltrane_e2e as e2e


def menu_bar_grey(window):
    """Mean grey level (0 to 1) of a strip of the menu bar, at the top of the main window."""
    picture = subprocess.run(["import", "-window", str(window), "png:-"], capture_output=True,
                             check=True).stdout
    result = subprocess.run(["convert", "png:-", "-crop", "300x6+400+8", "+repage", "-colorspace",
                             "gray", "-format", "%[fx:mean]", "info:"],
                            input=picture, capture_output=True, check=True)
    return float(result.stdout)


def page_dimmed(window):
    """A dialog of the page is open: its backdrop dims the page beside the dialog."""
    x, y, _, height = e2e.window_geometry(window)
    return max(e2e.Picture().at(x + 20, y + height // 2)) < 200


def web_processes(parent):
    """The process ids of the program's web processes, which run its pages."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", encoding="utf-8") as handle:
                fields = handle.read().rsplit(")", 1)[1].split()
            with open(f"/proc/{entry}/comm", encoding="utf-8") as handle:
                name = handle.read().strip()
        except OSError:
            continue
        if int(fields[1]) == parent and name.startswith("WebKitWebProces"):
            found.append(int(entry))
    return found


# Keys that open, close or change the open menu; the keys after them must wait until it has.
_MENU_CHANGING_KEYS = {"F10", "Right", "Left", "Return", "Escape"}


def menu_keys(*names, timeout=20):
    """Drives the menu bar from the keyboard: after each key that opens, switches or closes a
    menu, the next key waits until the screen shows the menus changed, since a key that comes
    before the new menu takes the keyboard lands in the old one (or in the page)."""
    for name in names:
        before = e2e.popups()
        e2e.key(name)
        if name in _MENU_CHANGING_KEYS:
            e2e.wait_until(lambda: e2e.popups() != before, timeout, f"the menus to change after {name}")


class NativeThemeTest(e2e.ProgramFixture, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.instance = self.launch()
        self.instance.wait_for_line(e2e.FRONTEND_READY)
        self.main_window = e2e.main_window()
        self.app = a11y.application(self.instance.process.pid)

    def choose_appearance(self, appearance):
        """View > Appearance, then System, Light or Dark."""
        a11y.choose_menu(self.app, "View", "Appearance", appearance)

    def wait_menu_bar(self, dark, what):
        subprocess.run(["xdotool", "windowraise", str(self.main_window)], check=False)
        e2e.wait_until(lambda: (menu_bar_grey(self.main_window) < 0.4) == dark, 20, what)

    def test_each_appearance_reaches_the_native_theme_and_a_repeated_one_keeps_it(self):
        self.wait_menu_bar(dark=False, what="a light menu bar at the start")
        cases = [
            ("Dark", True, "Dark turns the menu bar dark"),
            ("Dark", True, "Dark again keeps it dark"),
            ("Light", False, "Light turns it light"),
            # System is light here: the same value as before, and still light.
            ("System", False, "System keeps it light"),
            ("Dark", True, "Dark after a repeated light value turns it dark again"),
        ]
        for appearance, dark, what in cases:
            self.choose_appearance(appearance)
            self.wait_menu_bar(dark, what)
            # Renders meanwhile send the same menu state again; the theme stays.
            self.assertEqual(menu_bar_grey(self.main_window) < 0.4, dark, what)

    def test_dark_chosen_with_f10_while_the_page_still_answers_the_key_before(self):
        self.wait_menu_bar(dark=False, what="a light menu bar at the start")
        e2e.wait_for_keyboard(self.main_window)
        # The welcome dialog of a first start takes an Escape of its own.
        e2e.wait_until(lambda: page_dimmed(self.main_window), 30, "the welcome dialog")
        e2e.key("Escape")
        e2e.wait_until(lambda: not page_dimmed(self.main_window), 30, "the welcome dialog to close")
        # A busy page answers late: the Escape, which it does not use, comes back from it only
        # after F10 has opened the menu.
        paused = web_processes(self.instance.process.pid)
        self.assertTrue(paused, "no web process")
        for pid in paused:
            os.kill(pid, signal.SIGSTOP)
        try:
            e2e.key("Escape")
            menu_keys("F10")
        finally:
            for pid in paused:
                os.kill(pid, signal.SIGCONT)
        menu_keys("Right", "Right", "Down", "Right", "Down", "Down", "Return")
        self.wait_menu_bar(dark=True, what="Dark chosen from the keyboard turns the menu bar dark")


if __name__ == "__main__":
    e2e.main()
