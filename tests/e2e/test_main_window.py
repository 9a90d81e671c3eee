"""The declared main window: its size, centred position and minimum size on a large screen."""

import subprocess
import unittest

import veltrane_e2e as e2e

SCREEN = (1600, 1000)


class MainWindowTest(e2e.ProgramFixture, unittest.TestCase):
    window_manager_from_start = False

    def setUp(self):
        super().setUp()
        self.instance = self.launch()
        self.instance.wait_for_line(e2e.FRONTEND_READY)
        self.window = e2e.main_window()

    def test_opens_at_its_declared_width_centred_on_the_screen(self):
        x, y, width, height = e2e.window_geometry(self.window)
        self.assertEqual(width, 1360)
        # The page area is 880 high; the menu bar sits above it.
        self.assertGreater(height, 880)
        self.assertLess(height, 960)
        self.assertLessEqual(abs(x - (SCREEN[0] - width) // 2), 1)
        self.assertLessEqual(abs(y - (SCREEN[1] - height) // 2), 1)

    def test_cannot_be_made_smaller_than_its_minimum(self):
        self.window_manager = e2e.WindowManager()
        e2e.wait_until(lambda: e2e.framed(self.window), 20, "the manager to take the window over")
        before = e2e.window_geometry(self.window)[2:]
        subprocess.run(["xdotool", "windowsize", str(self.window), "300", "200"], check=False,
                       timeout=10)
        width, height = e2e.wait_until(lambda: e2e.window_geometry(self.window)[2:] != before
                                       and e2e.window_geometry(self.window)[2:], 10,
                                       "the window to be resized")
        self.assertEqual(width, 720)
        self.assertGreater(height, 480)


if __name__ == "__main__":
    e2e.main(screen=f"{SCREEN[0]}x{SCREEN[1]}x24")
