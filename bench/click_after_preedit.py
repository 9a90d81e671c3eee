"""The time from a click on another evidence name to its effect on the screen, with a Pinyin
preedit open in the name being typed (ibus-libpinyin), next to the same click after plain text
typed through IBus's US keyboard engine.

Each run opens the worked example in the real program under a virtual display, types "ni" at
the end of E2's name, rests the pointer on E4's name and clicks there, and takes the time until
E4's row on the screen first differs from what it showed before the click (the rest of the
screen is not looked at: the caret blinks in E2's name). It prints the median of the runs
under each engine and their ratio, Pinyin over plain.

Usage: python3 bench/click_after_preedit.py (VELTRANE_EXE names the executable; CLICK_RUNS the
runs under each engine)
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import input_methods  # noqa: E402
import test_field_commit as commit  # noqa: E402
import test_flows as flows  # noqa: E402
import test_input_order as order  # noqa: E402
import veltrane_e2e as e2e  # noqa: E402

RUNS = int(os.environ.get("CLICK_RUNS", "5"))
PINYIN_ENGINE = "libpinyin"
TYPED = "ni"


def row_pixels(y):
    """The screen's pixels of the evidence row whose middle is at `y`."""
    picture = e2e.Picture()
    top, bottom = y - order.ROW_PITCH // 2, y + order.ROW_PITCH // 2
    return picture.pixels[top * picture.width * 3:bottom * picture.width * 3]


class ClickAfterPreedit(commit.ExampleTest):
    point = order.InputOrderTest.point

    def click_time(self, run):
        """Seconds from the click on E4's name to the first picture that shows its effect."""
        self.start_with(self.home.project(f"click-{run}.ach"))
        self.click_first_cell()
        e2e.page_keys("Escape")
        self.corner = flows.first_cell()
        self.park_pointer()
        commit.human_click(*self.point(("name", 1)))
        e2e.page_type(TYPED)
        x, y = self.point(("name", 3))
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)
        e2e.hold_still(what="the pointer's hover to be drawn")
        before = row_pixels(y)
        started = time.monotonic()
        subprocess.run(["xdotool", "click", "1"], check=True)
        e2e.wait_until(lambda: row_pixels(y) != before, 30, "the click's effect")
        shown = time.monotonic() - started
        e2e.hold_still(what="the click's effect to be drawn")
        self.instance.kill()
        self.instance = None
        return shown

    def median_time(self, label, engine):
        daemon = input_methods.IBusDaemon(engine)
        try:
            daemon.use_in(self.home)
            times = [self.click_time(f"{engine}-{run}") for run in range(RUNS)]
        finally:
            daemon.stop()
        median = statistics.median(times)
        print(f"{label:<40} click shown after {1000 * median:7.1f} ms (median of {RUNS})", flush=True)
        return median

    def test_click_after_preedit(self):
        plain = self.median_time("IBus, US keyboard: plain text typed", input_methods.DEFAULT_ENGINE)
        pinyin = self.median_time("IBus, Pinyin: preedit open", PINYIN_ENGINE)
        print(f"click time ratio Pinyin / plain: {pinyin / plain:.2f}", flush=True)


if __name__ == "__main__":
    e2e.main()
