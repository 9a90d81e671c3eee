"""The cost of a typed key in an evidence name, in a short matrix and in a long one.

Each case opens a file in the real program under a virtual display, puts the caret at the end of
E1's name, types keys as fast as the X server takes them and waits until the screen holds still.
It prints, per key, the processor time of the program and its web process and the time until the
screen shows the last key. The short matrix leaves the page's foot empty; the long one fills the
window; the ratio of the two is printed. It does all this with GTK's own input method and again
with the keys going through IBus, fcitx5 and XIM (their daemons' own time is not counted).

Usage: python3 bench/key_cost.py (VELTRANE_EXE names the executable; KEY_COST_KEYS the keys typed)
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

import input_methods  # noqa: E402
import test_field_commit as commit  # noqa: E402
import test_flows as flows  # noqa: E402
import test_page_layout as layout  # noqa: E402
import veltrane_e2e as e2e  # noqa: E402

KEYS = int(os.environ.get("KEY_COST_KEYS", "100"))
RUNS = 3


def processes_under(root):
    """The process ids of `root` and all its descendants."""
    listing = subprocess.run(["ps", "-e", "-o", "pid=,ppid="], capture_output=True, text=True).stdout
    children = {}
    for line in listing.splitlines():
        pid, parent = (int(field) for field in line.split())
        children.setdefault(parent, []).append(pid)
    found, stack = [], [root]
    while stack:
        pid = stack.pop()
        found.append(pid)
        stack.extend(children.get(pid, []))
    return found


def processor_seconds(pid):
    try:
        with open(f"/proc/{pid}/stat") as handle:
            fields = handle.read().rsplit(")", 1)[1].split()
    except OSError:
        return 0.0
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class KeyCost(commit.ExampleTest):
    def key_cost(self, path):
        """(processor ms, screen ms) per key, typed at the end of E1's name."""
        self.start_with(path)
        self.click_first_cell()
        flows.key("Escape")
        e2e.hold_still()
        flows.key("shift+Tab")  # from E1 under H1 back to E1's name
        flows.key("End")
        x, y, _, height = e2e.window_geometry(self.window)
        subprocess.run(["xdotool", "mousemove", str(x + 5), str(y + height - 5)], check=True)
        e2e.hold_still()
        processes = processes_under(self.instance.process.pid)
        before = sum(processor_seconds(pid) for pid in processes)
        started = time.monotonic()
        subprocess.run(["xdotool", "type", "--delay", "0", "x" * KEYS], check=True)
        e2e.hold_still()
        shown = time.monotonic() - started
        used = sum(processor_seconds(pid) for pid in processes) - before
        self.instance.kill()
        self.instance = None
        return 1000 * used / KEYS, 1000 * shown / KEYS

    def median_cost(self, label, make_file):
        costs = sorted(self.key_cost(make_file(run)) for run in range(RUNS))
        processor, screen = costs[RUNS // 2]
        print(f"{label:<34} {processor:6.1f} ms of processor a key, shown after {screen:6.1f} ms a key",
              flush=True)
        return processor

    def costs(self, method):
        work = self.home.work
        short = self.median_cost(f"{method}: worked example (5 x 3)",
                                 lambda run: self.home.project(f"{method}-example-{run}.ach"))
        long = self.median_cost(f"{method}: 60 x 8 matrix", lambda run: layout.write_matrix(
            os.path.join(work, f"{method}-sixty-{run}.ach"), 60, 8))
        print(f"{method}: key cost ratio short / long: {short / long:.2f}", flush=True)

    def test_key_cost(self):
        self.costs(input_methods.GTK_OWN)
        for method in (input_methods.IBUS, input_methods.FCITX5, input_methods.XIM):
            daemon = input_methods.start(method)
            try:
                daemon.use_in(self.home)
                self.costs(method)
            finally:
                daemon.stop()


if __name__ == "__main__":
    e2e.main()
