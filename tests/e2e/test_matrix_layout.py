"""The matrix and the toolbar as the real web view draws them, at the declared window width and at
the widths where the toolbar's layout changes, kept as screenshots to look at (the page's own
browser tests measure the same layout in Chromium)."""

import os
import subprocess
import unittest

import veltrane_e2e as e2e

SCREEN = (1600, 1000)


def painted_screenshot(window, name):
    """A screenshot of the window once its web view has painted the page: on a busy machine a
    paint can come many seconds after the page is ready or the window has been resized, and an
    unpainted view is one flat colour."""
    path = os.path.join(e2e.artifacts_dir(), name)

    def painted():
        x, y, width, height = e2e.window_geometry(window)
        subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                       check=True, capture_output=True)
        result = subprocess.run(["convert", path, "-format", "%k", "info:"], capture_output=True,
                                text=True, check=True)
        return int(result.stdout) > 50
    e2e.wait_until(painted, 60, f"the page painted for {name}")


class MatrixLayoutTest(e2e.ProgramFixture, unittest.TestCase):
    window_manager_from_start = False

    def setUp(self):
        super().setUp()
        self.instance = self.launch(self.home.project("worked-example.ach"))
        self.instance.wait_for_line(e2e.FRONTEND_READY)
        self.window = e2e.main_window()

    def test_screenshots_at_the_declared_width_and_the_toolbar_breakpoints(self):
        painted_screenshot(self.window, "real-worked-example-1360.png")
        self.window_manager = e2e.WindowManager()
        e2e.wait_until(lambda: e2e.framed(self.window), 20, "the manager to take the window over")
        for width in (1100, 1099, 720):
            before = e2e.Picture()
            subprocess.run(["xdotool", "windowsize", "--sync", str(self.window), str(width), "900"],
                           check=False, timeout=10)
            _, _, drawn, _ = e2e.window_geometry(self.window)
            self.assertEqual(drawn, width)
            # The view drops its old paint when it takes the new size, then paints anew.
            e2e.settle(before, what=f"the page drawn {width} wide")
            painted_screenshot(self.window, f"real-worked-example-{width}.png")


if __name__ == "__main__":
    e2e.main(screen=f"{SCREEN[0]}x{SCREEN[1]}x24")
