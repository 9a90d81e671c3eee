"""Typing evidence names in the real program, also beside a busy machine: every character lands in the
row it was typed into, also when a click on the next row comes at once, while keys are still on
their way to the page, and also when that click comes right after a save has written the file.
The results are read from the files that Ctrl+S writes.

The worked example takes long over each key, so quick typing piles keys up. Rows are found on the
screen from the first rating cell (by its colour); a field holds the focus when its accent border
shows, and keys are sent to it only then.
"""

import os
import subprocess
import sys

import test_field_commit as commit
import test_flows as flows
import veltrane_e2e as e2e

ACCENT = commit.ACCENT
ROW_PITCH = 31  # the fixed height of an evidence row
# Busy loops the test starts beside itself when asked to (VELTRANE_E2E_BUSY_LOOPS=8); in the
# suite they would slow every test running beside it, and quick typing piles keys up without them.
BUSY_LOOPS = int(os.environ.get("VELTRANE_E2E_BUSY_LOOPS", "0"))
FAST_DELAY_MS = "17"  # about 57 characters a second


class TypingTest(commit.ExampleTest):
    def setUp(self):
        super().setUp()
        self.busy = [subprocess.Popen([sys.executable, "-c", "while True: pass"]) for _ in range(BUSY_LOOPS)]

    def tearDown(self):
        for loop in self.busy:
            loop.kill()
            loop.wait()
        super().tearDown()

    def name_box(self, row):
        """(left, top, right, bottom) of the screen area of the row's name field."""
        x, y = self.corner
        top = y + ROW_PITCH * row
        return x - 400, top + 2, x - 4, top + ROW_PITCH - 6

    def name_focused(self, row):
        left, top, right, bottom = self.name_box(row)
        picture = e2e.Picture()
        return any(picture.at(px, py) == tuple(ACCENT) for py in range(top, bottom) for px in range(left, right, 3))

    def click_name(self, row):
        left, top, right, bottom = self.name_box(row)
        subprocess.run(["xdotool", "mousemove", str((left + right) // 2), str((top + bottom) // 2), "click", "1"],
                       check=True)

    def wait_name_focused(self, row):
        try:
            e2e.wait_until(lambda: self.name_focused(row), 30, f"E{row + 1}'s name to hold the focus")
        except AssertionError:
            e2e.screenshot(f"typing-no-focus-E{row + 1}.png")
            raise

    def type_fast(self, text):
        subprocess.run(["xdotool", "type", "--delay", FAST_DELAY_MS, text], check=True)

    def save_and_read(self):
        before = self.read_bytes(self.path)
        flows.key("ctrl+s")
        e2e.wait_until(lambda: self.read_bytes(self.path) != before, 30, "the saved file")
        self.saved = self.read_bytes(self.path)
        _, root = flows.read_project_file(self.path)
        return commit.names(root, "EVIDENCE")

    def type_pair(self, row, long_text, short_text):
        """Into the row's name, quick typing and at once a click on the next row's name, where a
        short text goes once that name holds the focus; the page has drawn it before the save."""
        self.click_name(row)
        self.wait_name_focused(row)
        flows.key("End")
        self.type_fast(long_text)
        self.click_name(row + 1)
        self.wait_name_focused(row + 1)
        flows.key("End")
        e2e.page_type(short_text)

    def test_typed_names_land_in_their_rows_across_quick_clicks_and_saves(self):
        self.open_example()
        self.park_pointer()
        self.corner = flows.first_cell()
        _, root = flows.read_project_file(self.path)
        expected = commit.names(root, "EVIDENCE")

        self.type_pair(0, "abcdefghijklmnopqrst", "UV")
        expected[0] += "abcdefghijklmnopqrst"
        expected[1] += "UV"
        self.assertEqual(self.save_and_read(), expected)

        # Right after the file is written: the save's renders are still on their way.
        self.type_pair(2, "ABCDEFGHIJKLMNOPQRST", "uv")
        expected[2] += "ABCDEFGHIJKLMNOPQRST"
        expected[3] += "uv"
        e2e.screenshot("typing-after-save.png")
        self.assertEqual(self.save_and_read(), expected)


if __name__ == "__main__":
    e2e.main()
