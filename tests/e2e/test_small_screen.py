"""On a screen smaller than the declared window, the main window stays within the work area."""

import unittest

import veltrane_e2e as e2e

SCREEN = (1024, 640)


class SmallScreenTest(unittest.TestCase):
    def test_the_window_is_limited_to_the_screen(self):
        home = e2e.Home()
        instance = e2e.Instance(home)
        try:
            instance.wait_for_line(e2e.FRONTEND_READY)
            window = e2e.main_window()
            x, y, width, height = e2e.window_geometry(window)
            self.assertLessEqual(width, SCREEN[0])
            self.assertLessEqual(height, SCREEN[1])
            self.assertGreaterEqual(min(x, y), 0)
            self.assertLessEqual(x + width, SCREEN[0])
            self.assertLessEqual(y + height, SCREEN[1])
        finally:
            instance.kill()
            home.remove()


if __name__ == "__main__":
    e2e.main(screen=f"{SCREEN[0]}x{SCREEN[1]}x24")
