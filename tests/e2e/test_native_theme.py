"""The native window theme of the real program follows View > Appearance, also when the page sends
the same theme again and again (every render of the page reports its menu state)."""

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


class NativeThemeTest(unittest.TestCase):
    def setUp(self):
        self.home = e2e.Home()
        self.window_manager = e2e.WindowManager()
        self.instance = e2e.Instance(self.home)
        self.instance.wait_for_line(e2e.FRONTEND_READY)
        self.main_window = e2e.wait_until(lambda: e2e.x_windows_named("Veltrane"), 10, "the main window")[0]
        self.app = a11y.application(self.instance.process.pid)

    def tearDown(self):
        self.instance.kill()
        self.window_manager.stop()
        self.home.remove()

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


if __name__ == "__main__":
    e2e.main()
