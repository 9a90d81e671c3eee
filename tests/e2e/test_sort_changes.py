"""Changing "Sort evidence by" in the real program, with the scores shown, many times in a row: by
the pointer in the drop-down's list and from the keyboard, with and without ranked hypotheses and
the decisive-evidence panel. The page's web process must survive every change (WebKit once
crashed when the drop-down that a choice came from was replaced while its list closed), and each
change must reorder the rows.

The row order is read off the screen: the fill colours of the leftmost displayed rating column,
row by row from the top, against the order this test computes from the fixture it writes.
"""

import math
import os
import random
import re
import subprocess

import test_field_commit as commit
import test_flows as flows
import veltrane_e2e as e2e

SORT_KEYS = ["order", "diagnosticity", "weight", "type", "date", "flag", "code"]
TOKENS = ["I I", "I", "C", "C C"]  # the saturated fills only: no bearing is close to the page's grey
FILLS = {bytes((0xB3, 0x58, 0x06)): "I I", bytes((0xF1, 0xA3, 0x40)): "I",
         bytes((0x99, 0x8E, 0xC3)): "C", bytes((0x54, 0x27, 0x88)): "C C"}
LEVELS = ["LOW", "MEDIUM", "HIGH"]
ROW_PITCH = 31  # the fixed height of an evidence row
SHOWN_ROWS = 6  # rows compared after each change
INFO_BG = bytes((0xE7, 0xF0, 0xFA))  # the Enter Evidence mode strip


# --- the fixture and the orders it should show ---------------------------------------------

def make_rows(rng, count, hypotheses):
    rows = []
    for number in range(1, count + 1):
        rows.append({
            "number": str(number),
            "code": "".join(rng.choice("ABCDEFGHJKLMNPQRSTUVWXYZ") for _ in range(4)),
            "name": f"Item {number}",
            "date": "" if rng.random() < 0.1 else f"2024-{rng.randint(1, 12):02d}-{rng.randint(1, 28):02d}",
            "type": rng.choice(["OBSERVATION", "REPORT", "STATEMENT", "IMAGERY", "INTERCEPT"]),
            "credibility": rng.choice(LEVELS),
            "relevance": rng.choice(LEVELS),
            "flag": rng.choice(["0", "0", "1", "2"]),
            "values": [rng.choice(TOKENS) for _ in range(hypotheses)],
        })
    return rows


def diagnosticity(row):
    decibans = [10 * math.log10(flows.LIKELIHOOD[token]) for token in row["values"]]
    return max(decibans) - min(decibans) if len(decibans) > 1 else 0.0


def row_order(rows, key):
    """Evidence indices in display order; Python's sort is stable, so ties keep entry order."""
    index = list(range(len(rows)))
    by = {
        "order": lambda e: 0,
        "diagnosticity": lambda e: -diagnosticity(rows[e]),
        "weight": lambda e: -(LEVELS.index(rows[e]["credibility"]) + LEVELS.index(rows[e]["relevance"])),
        # Upper-case letters of one length collate as their code points.
        "type": lambda e: rows[e]["type"],
        "date": lambda e: rows[e]["date"],
        "flag": lambda e: {"1": 0, "2": 1}.get(rows[e]["flag"], 2),
        "code": lambda e: rows[e]["code"],
    }[key]
    return sorted(index, key=by)


def leading_hypothesis(rows, hypotheses):
    weight = [0.0] * hypotheses
    for row in rows:
        grades = LEVELS.index(row["credibility"]) + LEVELS.index(row["relevance"])
        factor = 2 ** ((grades - 2) / 2)
        for column, token in enumerate(row["values"]):
            weight[column] += 10 * math.log10(flows.LIKELIHOOD[token]) * factor
    best = max(range(hypotheses), key=lambda h: (weight[h], -h))
    runner_up = max(w for h, w in enumerate(weight) if h != best)
    return best, weight[best] - runner_up


def shown(rows, key, column):
    return tuple(rows[e]["values"][column] for e in row_order(rows, key)[:SHOWN_ROWS])


def fixture(count, hypotheses):
    """Rows whose shown column differs under every key, ranked or not, so that each change can be
    seen; the first seed that gives such rows, so the fixture is the same in every run."""
    for seed in range(1000):
        rows = make_rows(random.Random(seed), count, hypotheses)
        leader, lead = leading_hypothesis(rows, hypotheses)
        if leader == 0 or lead < 1:
            continue  # ranking must move a column to the left, clearly ahead
        looks = {shown(rows, key, column) for key in SORT_KEYS for column in (0, leader)}
        if len(looks) == 2 * len(SORT_KEYS):
            return rows, leader
    raise AssertionError("no seed gives distinct orders")


def write_project(path, rows, hypotheses):
    def text(tag, value):
        value = value.replace("&", "&amp;").replace("<", "&lt;")
        return f"<{tag}>{value}</{tag}>"

    parts = ['<?xml version="1.0" encoding="UTF-8"?><ACH-MATRICES>', text("PROJECT-TITLE", "Sorting"),
             text("LAST-INDEX", str(len(rows))), "<MATRIX>", text("NAME", "Sorted"), text("SORT", "0")]
    parts += [f"<HYPOTHESIS>{text('NAME', f'Hypothesis {h + 1}')}</HYPOTHESIS>" for h in range(hypotheses)]
    for row in rows:
        parts.append("<EVIDENCE>" + "".join([
            text("NUMBER", row["number"]), text("CODE", row["code"]), text("NAME", row["name"]),
            text("DATE", row["date"]), text("TYPE", row["type"]), text("CREDIBILITY", row["credibility"]),
            text("RELEVANCE", row["relevance"]), text("FLAG", row["flag"]),
            text("VALUES", ",".join(row["values"]))]) + "</EVIDENCE>")
    parts.append("<VELTRANE><RATINGS-QUESTION>expectedness</RATINGS-QUESTION></VELTRANE></MATRIX></ACH-MATRICES>")
    with open(path, "w", encoding="utf-8") as handle:
        handle.write("".join(parts))


# --- what the screen shows ------------------------------------------------------------------

def grab():
    image = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                           check=True).stdout
    header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", image)
    return int(header.group(1)), int(header.group(2)), image[header.end():]


def first_fill_in_row(pixels, width, y):
    """x of the first run of a rating fill at least a cell's padding wide in row y, or None."""
    line = pixels[y * width * 3:(y + 1) * width * 3]
    found = []
    for colour in FILLS:
        offset = line.find(colour * 12)
        while offset >= 0 and offset % 3:
            offset = line.find(colour * 12, offset + 1)
        if offset >= 0:
            found.append(offset // 3)
    return min(found) if found else None


def first_cell(image):
    """(left, top) of the top left rating cell's fill, or None while no matrix is drawn."""
    width, height, pixels = image
    top = next((y for y in range(height) if first_fill_in_row(pixels, width, y) is not None), None)
    if top is None:
        return None
    # The selected cell's rings cover its edges: the left edge is sought a few rows down too.
    return min(x for x in (first_fill_in_row(pixels, width, y) for y in range(top, top + 12)) if x is not None), top


def leftmost_column():
    """The ratings of the leftmost displayed column, top row first, as far as SHOWN_ROWS; None
    while no matrix is drawn."""
    image = grab()
    corner = first_cell(image)
    if corner is None:
        return None
    width, _, pixels = image
    left, top = corner
    tokens = []
    for row in range(SHOWN_ROWS):
        y = top + row * ROW_PITCH + 12
        offset = (y * width + left + 8) * 3
        tokens.append(FILLS.get(pixels[offset:offset + 3]))
    return tuple(tokens)


def pixel(x, y):
    width, _, pixels = grab()
    offset = (y * width + x) * 3
    return pixels[offset:offset + 3]


def painted(window):
    """Whether the window shows more than one colour: drawn, not just mapped."""
    x, y, width, height = e2e.window_geometry(window)
    screen_width, _, pixels = grab()
    colours = {pixels[((y + row) * screen_width + x) * 3:((y + row) * screen_width + x + width) * 3]
               for row in range(0, height, 4)}
    return len({line[i:i + 3] for line in colours for i in range(0, len(line), 3)}) > 1


def mode_strip_shown():
    _, _, pixels = grab()
    return (INFO_BG * 20) in pixels


def web_processes(parent):
    """Pids of the web processes below the program's process."""
    children = {}
    for name in os.listdir("/proc"):
        if not name.isdigit():
            continue
        try:
            with open(f"/proc/{name}/stat", encoding="utf-8", errors="replace") as handle:
                stat = handle.read()
        except OSError:
            continue
        command = stat[stat.index("(") + 1:stat.rindex(")")]
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append((int(name), command))
    found, todo = set(), [parent]
    while todo:
        for pid, command in children.get(todo.pop(), []):
            todo.append(pid)
            if command.startswith("WebKitWebProces"):
                found.add(pid)
    return found


class SortChangeTest(commit.ExampleTest):
    def open_fixture(self, count, hypotheses):
        self.rows, self.leader = fixture(count, hypotheses)
        self.hypotheses = hypotheses
        self.path = os.path.join(self.home.work, f"sorting-{count}x{hypotheses}.ach")
        write_project(self.path, self.rows, hypotheses)
        self.start_with(self.path)
        self.web = web_processes(self.instance.process.pid)
        self.assertTrue(self.web, "no web process found")
        self.windows = e2e.visible_windows()
        self.ranked = False
        self.key = "order"
        # Projects open in Enter Evidence mode; "Show scores" asks first, "Keep rating" focused,
        # over a backdrop that shades the rating cells.
        e2e.wait_until(lambda: first_cell(grab()), 30, "the matrix")
        flows.key("ctrl+e")
        e2e.wait_until(lambda: first_cell(grab()) is None, 20, "the question before the scores show")
        flows.key("shift+Tab", "Return")
        e2e.wait_until(lambda: first_cell(grab()) and not mode_strip_shown(), 30, "the scores to show")
        self.park_pointer()
        # A press on the first cell opens its rating panel, at the window's bottom right corner;
        # Escape closes it onto the cell, once the panel has the focus.
        left, top = e2e.wait_until(lambda: first_cell(grab()), 30, "the matrix")
        closed = self.rating_panel_area()
        subprocess.run(["xdotool", "mousemove", str(left + 20), str(top + 10), "click", "1"], check=True)
        e2e.wait_until(lambda: self.rating_panel_area() != closed, 20, "the rating panel")
        flows.key("Escape")
        e2e.wait_until(lambda: self.rating_panel_area() == closed, 20, "the rating panel to close")
        self.expect("order")
        # Back from the cell: its row's name, two stops per hypothesis head, then the toolbar's
        # colours, decisive button, ranking button and the sort drop-down.
        y = self.park_pointer()
        self.sort_box = self.move_focus(y, "the sort drop-down", *["shift+Tab"] * (1 + 2 * hypotheses + 4))
        self.rank_box = self.move_focus(y, "the ranking button", "Tab")
        self.decisive_box = self.move_focus(y, "the decisive-evidence button", "Tab")
        self.unpressed = {box: pixel(*self.inside(box)) for box in (self.rank_box, self.decisive_box)}
        flows.key("shift+Tab", "shift+Tab")

    def move_focus(self, top, what, *keys):
        """Presses the keys one at a time, each once the screen shows the focus ring moved by the
        last: until the page has drawn a move, the ring still stands where the focus was, and
        a box read then is another control's. Gives the box of the ring at the end."""
        box = commit.topmost_box(commit.ACCENT, top)
        for name in keys:
            flows.key(name)
            try:
                box = e2e.wait_until(lambda last=box: (moved := commit.topmost_box(commit.ACCENT, top)) != last
                                     and moved, 10, f"the focus ring to move towards {what}")
            except AssertionError:
                e2e.screenshot("sort-changes-no-ring.png")
                raise
        return box

    @staticmethod
    def inside(box):
        """A point of a button's own background: past the focus ring, its gap and the border."""
        return box[0] + 7, (box[1] + box[3]) // 2

    def wait_pressed(self, box, what):
        """A pressed toolbar button takes the soft accent as its background."""
        e2e.wait_until(lambda: pixel(*self.inside(box)) != self.unpressed[box], 20, f"{what} drawn pressed")

    def page_alive(self):
        # WebKit may start further web processes; the page's own must go on.
        return self.web <= web_processes(self.instance.process.pid)

    def assert_page_alive(self):
        self.assertTrue(self.page_alive(), "the page's web process ended")
        extra = e2e.visible_windows() - self.windows
        self.assertFalse(extra, f"a window opened (the notice of a lost page?): {extra}")

    def expect(self, key):
        """Waits until the rows stand in the key's order, failing at once if the page died."""
        self.key = key
        column = self.leader if self.ranked else 0
        wanted = shown(self.rows, key, column)

        def arrived():
            if not self.page_alive():
                raise AssertionError(f"the page's web process ended while sorting by {key}")
            return leftmost_column() == wanted
        try:
            e2e.wait_until(arrived, 30, f"the rows sorted by {key}{' with ranking' if self.ranked else ''}")
        except AssertionError:
            e2e.screenshot(f"sort-changes-{key}-failed.png")
            raise

    def press(self, box):
        x, y = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)

    def open_list(self, opener):
        before = e2e.visible_windows()
        opener()
        popup = e2e.wait_until(lambda: sorted(e2e.visible_windows() - before), 20, "the drop-down's list")[0]
        # Keys sent before the list is up reach the closed drop-down instead.
        e2e.wait_until(lambda: painted(popup), 20, "the list to be drawn")
        return popup

    def choose_with_pointer(self, key):
        popup = self.open_list(lambda: self.press(self.sort_box))
        x, y, width, height = e2e.window_geometry(popup)
        item = height / len(SORT_KEYS)
        target = y + int(item * (SORT_KEYS.index(key) + 0.5))
        subprocess.run(["xdotool", "mousemove", str(x + width // 2), str(target)], check=True)
        subprocess.run(["xdotool", "click", "1"], check=True)
        e2e.wait_until(lambda: popup not in e2e.visible_windows(), 20, "the list to close")
        self.park_pointer()
        self.expect(key)
        self.assert_page_alive()

    def step_with_keys(self, steps):
        """Down or Up on the focused drop-down, with its list closed."""
        index = SORT_KEYS.index(self.key) + steps
        flows.key("Down" if steps > 0 else "Up")
        self.expect(SORT_KEYS[index])
        self.assert_page_alive()

    def choose_in_list_with_keys(self, key):
        """Return opens the focused drop-down's list, arrows walk it, Return chooses."""
        moves = SORT_KEYS.index(key) - SORT_KEYS.index(self.key)
        popup = self.open_list(lambda: flows.key("Return"))
        flows.key(*(["Down"] * moves if moves > 0 else ["Up"] * -moves), "Return")
        e2e.wait_until(lambda: popup not in e2e.visible_windows(), 20, "the list to close")
        self.expect(key)
        self.assert_page_alive()

    def toggle(self, box, what):
        self.press(box)
        self.park_pointer()
        self.wait_pressed(box, what)

    def test_the_pointer_sorts_a_large_matrix_through_every_key(self):
        self.open_fixture(60, 8)
        for key in ["diagnosticity", "weight", "code", "type", "date", "flag", "order", "diagnosticity"]:
            self.choose_with_pointer(key)
        self.toggle(self.rank_box, "the ranking button")
        self.ranked = True
        self.expect(self.key)
        for key in ["weight", "diagnosticity", "flag"]:
            self.choose_with_pointer(key)
        self.toggle(self.decisive_box, "the decisive-evidence button")
        for key in ["code", "date", "type", "order"]:
            self.choose_with_pointer(key)
        e2e.screenshot("sort-changes-pointer.png")
        self.assert_page_alive()

    def test_the_keyboard_sorts_with_the_decisive_panel_open(self):
        self.open_fixture(15, 5)
        # Open the panel from its button, then back to the drop-down.
        flows.key("Tab", "Tab", "Return")
        self.wait_pressed(self.decisive_box, "the decisive-evidence button")
        flows.key("shift+Tab", "shift+Tab")
        for _ in range(len(SORT_KEYS) - 1):
            self.step_with_keys(1)
        for _ in range(3):
            self.step_with_keys(-1)
        for key in ["diagnosticity", "code", "weight"]:
            self.choose_in_list_with_keys(key)
        # Ranked columns; Shift+Tab leads from the ranking button back to the drop-down.
        flows.key("Tab", "space")
        self.wait_pressed(self.rank_box, "the ranking button")
        flows.key("shift+Tab")
        self.ranked = True
        self.expect(self.key)
        for key in ["diagnosticity", "flag"]:
            self.choose_in_list_with_keys(key)
        for _ in range(3):
            self.step_with_keys(-1)
        e2e.screenshot("sort-changes-keyboard.png")
        self.assert_page_alive()


if __name__ == "__main__":
    e2e.main()
