"""The main window's page as the real web view draws a large matrix, seen on the screen: the page
itself never scrolls (the toolbar's first line stays in view), the cell the keyboard moves to
is drawn whole, clear of the sticky head rows and row heads, columns stored narrower than a rating
cell are drawn at a rating cell's width, a focus ring in a row shows all four edges, and a name
edited after a drop-down's list was opened and closed is drawn at once with the unsaved mark.

Screenshots of the 60 x 8 matrix at 1360 x 880 and at 720 x 480 are kept in the artifacts folder.
"""

import os
import re
import shutil
import subprocess

import test_field_commit as commit
import test_flows as flows
import veltrane_e2e as e2e

SCREEN = (1600, 1000)
# Light theme: the border of the toolbar's groups and the accent (focus rings, the selected
# cell's outline).
LINE = bytes((0xD8, 0xDD, 0xE4))
ACCENT = commit.ACCENT
TOKENS = ["C C", "C", "N", "I", "I I", "NA"]
SIZES = ((1360, 880), (720, 480))


def write_matrix(path, rows, hypotheses, widths=None, values=None, names=None):
    """A classic .ach file (no ratings question of its own, so the import banner shows)."""
    names = names or (lambda e: f"Evidence item {e + 1} seen by the night guard at the harbour gate")
    widths = widths if widths is not None else ["80"] * hypotheses
    parts = ['<?xml version="1.0" encoding="UTF-16"?><ACH-MATRICES><CLASSIFICATION>UNCLASSIFIED'
             '</CLASSIFICATION><PROJECT-TITLE>Layout</PROJECT-TITLE><LAST-INDEX>1</LAST-INDEX><MATRIX>'
             '<NAME>Harbour fire</NAME><SORT>0</SORT><COLOR-SCHEME>DEFAULT</COLOR-SCHEME>']
    parts += [f"<COLUMN><WIDTH>{width}</WIDTH></COLUMN>" for width in widths]
    parts += [f"<HYPOTHESIS><NAME>Hypothesis {h + 1}</NAME></HYPOTHESIS>" for h in range(hypotheses)]
    for e in range(rows):
        row = values(e) if values else [TOKENS[(e * 3 + h * 5) % len(TOKENS)] for h in range(hypotheses)]
        parts.append(f"<EVIDENCE><NUMBER>{e + 1}</NUMBER><CODE>C{e}</CODE><NAME>{names(e)}"
                     "</NAME><DATE></DATE><TIME></TIME><LINK>"
                     "</LINK><NOTES></NOTES><TYPE></TYPE><CREDIBILITY>HIGH</CREDIBILITY><RELEVANCE>HIGH"
                     f"</RELEVANCE><FLAG>0</FLAG><VALUES>{','.join(row)}</VALUES></EVIDENCE>")
    parts.append("</MATRIX></ACH-MATRICES>")
    with open(path, "wb") as handle:
        handle.write(b"\xfe\xff" + "".join(parts).encode("utf-16-be"))
    return path


class Screen:
    """One screenshot of the whole screen, its pixels as RGB rows."""

    def __init__(self):
        image = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], capture_output=True,
                               check=True).stdout
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", image)
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.pixels = image[header.end():]

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return self.pixels[offset:offset + 3]

    def runs(self, colour, y, left, right):
        """(start, length) of each run of the colour along row y between left and right."""
        found, start = [], None
        for x in range(left, right):
            if self.at(x, y) == colour:
                if start is None:
                    start = x
            elif start is not None:
                found.append((start, x - start))
                start = None
        if start is not None:
            found.append((start, right - start))
        return found

    def box(self, colour, left, top, right, bottom):
        """(left, top, right, bottom) of the pixels of the colour inside the area, or None."""
        xs, ys = [], []
        for y in range(max(top, 0), min(bottom, self.height)):
            line = self.pixels[(y * self.width + left) * 3:(y * self.width + right) * 3]
            offset = line.find(colour)
            while offset >= 0:
                if offset % 3 == 0:
                    xs.append(left + offset // 3)
                    ys.append(y)
                offset = line.find(colour, offset + 1)
        return (min(xs), min(ys), max(xs), max(ys)) if xs else None


class PageLayoutTest(commit.ExampleTest):
    def open(self, path):
        """Opens the file in a window of 1360 x 880 and selects E1 under H1 with the keyboard
        focus on it (the press opens the rating panel, Escape closes it onto the cell)."""
        self.start_with(path)
        self.resize(*SIZES[0])
        self.click_first_cell()
        flows.key("Escape")
        self.park_pointer()

    def park_pointer(self):
        x, y, _, height = e2e.window_geometry(self.window)
        subprocess.run(["xdotool", "mousemove", str(x + 5), str(y + height - 5)], check=True)

    def resize(self, width, height):
        subprocess.run(["xdotool", "windowsize", "--sync", str(self.window), str(width), str(height)],
                       check=False, timeout=10)
        # The smallest window holds the menu bar above a page of 480 px.
        e2e.wait_until(lambda: e2e.window_geometry(self.window)[2] == width
                       and height <= e2e.window_geometry(self.window)[3] <= height + 40, 10,
                       f"the window at {width} x {height}")
        self.view = e2e.window_geometry(self.window)
        self.park_pointer()

    def first_toolbar_group(self):
        """Length of the top border of the topmost toolbar group at the page's left edge: the
        "Matrix" group, several hundred pixels wide, when the page is not scrolled; the "Mode"
        group of the second line, far narrower, when the first line is scrolled out of view."""
        x, y, width, height = self.view
        screen = Screen()
        for row in range(y, y + height // 2):
            runs = [run for run in screen.runs(LINE, row, x, x + width // 2) if run[0] < x + 40 and run[1] > 40]
            if runs:
                return runs[0][1]
        return None

    def selected_cell(self):
        """The box of the selected cell's outline, right of the mode strip's accent stripe."""
        x, y, width, height = self.view
        return Screen().box(ACCENT, x + 40, y, x + width, y + height)

    def test_the_page_stays_put_and_the_keyboard_keeps_the_cell_in_view(self):
        path = write_matrix(os.path.join(self.home.work, "sixty.ach"), 60, 8)
        self.open(path)
        for width, height in SIZES:
            if (width, height) != self.view[2:]:
                self.resize(width, height)
            label = f"{width}x{height}"
            # From the first cell down to the last row and over to the last column, then up past
            # the top of the box, left to the first column, and back to the last row.
            self.assert_toolbar_in_view(label, "opened")
            for move, count in (("Down", 59), ("Right", 7)):
                subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "60"] + [move] * count,
                               check=True)
            self.assert_toolbar_in_view(label, "at the last cell")
            e2e.screenshot(f"page-layout-60x8-{label}-last-cell.png")
            for move, count in (("Up", 25), ("Left", 7), ("Down", 40)):
                for _ in range(count):
                    subprocess.run(["xdotool", "key", "--clearmodifiers", move], check=True)
                    self.assert_cell_whole(f"{label}, {move}")
            e2e.screenshot(f"page-layout-60x8-{label}-after-moves.png")
            self.assert_toolbar_in_view(label, "after the moves")
            # Back to the first row's first cell for the next size.
            subprocess.run(["xdotool", "key", "--clearmodifiers", "--delay", "60"] + ["Up"] * 59, check=True)

    def assert_toolbar_in_view(self, label, when):
        length = e2e.wait_until(lambda: (self.first_toolbar_group() or 0) > 250 and self.first_toolbar_group(),
                                20, f"{label} {when}: the toolbar's first line at the top of the page")
        self.assertGreater(length, 250)

    def assert_cell_whole(self, when):
        # The outline is 2 px inside the cell, at least 44 x 26 px; under a sticky head it shows
        # cut or not at all.
        def whole():
            box = self.selected_cell()
            return box and box[2] - box[0] >= 40 and box[3] - box[1] >= 24 and box
        try:
            e2e.wait_until(whole, 10, f"{when}: the selected cell drawn whole")
        except AssertionError:
            e2e.screenshot("page-layout-cell-hidden.png")
            raise

    def test_columns_stored_narrower_than_a_cell_are_drawn_at_a_cells_width(self):
        stored = ["0", "3", "24", "44", "120"]
        path = write_matrix(os.path.join(self.home.work, "narrow.ach"), 5, len(stored), widths=stored,
                            values=lambda e: ["C C"] * len(stored))
        self.open(path)
        corner = e2e.wait_until(flows.first_cell, 30, "the first cell")
        # The third row: the first holds the selected cell, whose outline interrupts its fill.
        y = corner[1] + 2 * 31 + 10

        def drawn():
            runs = Screen().runs(flows.VERY_EXPECTED_FILL, y, corner[0] - 10, self.view[0] + self.view[2])
            return [length for _, length in runs]
        # Each cell's fill runs up to the 1 px border before the next.
        expected = [43, 43, 43, 43, 119]
        try:
            e2e.wait_until(lambda: all(abs(a - b) <= 1 for a, b in zip(drawn(), expected))
                           and len(drawn()) == len(expected), 20, "every column at least a cell wide")
        finally:
            e2e.screenshot("page-layout-narrow-columns.png")

    def test_a_focus_ring_in_a_row_shows_its_top_edge(self):
        path = write_matrix(os.path.join(self.home.work, "ring.ach"), 6, 3,
                            values=lambda e: ["C C"] * 3)
        self.open(path)
        corner = e2e.wait_until(flows.first_cell, 30, "the first cell")
        # From E1's selected cell: credibility, relevance, flag, remove, then E2's name,
        # credibility, relevance and flag.
        flows.key(*["Tab"] * 8)
        x, y, width, height = self.view

        def ring():
            screen = Screen()
            # Right of the three 80 px rating columns, where the selected cell's outline is not.
            box = screen.box(ACCENT, corner[0] + 240, corner[1] + 20, x + width, corner[1] + 120)
            if not box:
                return None
            top = max(length for _, length in screen.runs(ACCENT, box[1], box[0], box[2] + 1))
            bottom = max(length for _, length in screen.runs(ACCENT, box[3], box[0], box[2] + 1))
            return box, top, bottom
        try:
            found = e2e.wait_until(lambda: (r := ring()) and r[1] > 20 and r, 10,
                                   "the flag button's focus ring with its top edge")
        finally:
            e2e.screenshot("page-layout-flag-focus-ring.png")
        box, top, bottom = found
        self.assertGreater(bottom, 20, f"the ring's bottom edge, in {box}")

    def test_a_name_edited_after_a_drop_down_list_was_closed_is_drawn_at_once(self):
        path = write_matrix(os.path.join(self.home.work, "grades.ach"), 6, 3)
        self.open(path)
        corner = e2e.wait_until(flows.first_cell, 30, "the first cell")
        x, y, width, height = self.view
        name_area = (x + width - 260, y, x + width - 8, y + 80)

        def name_pixels():
            screen = Screen()
            return b"".join(screen.pixels[(row * screen.width + name_area[0]) * 3:
                                          (row * screen.width + name_area[2]) * 3]
                            for row in range(name_area[1], name_area[3]))
        clean = name_pixels()
        # E1's credibility, whose keyboard focus draws its border in the accent: pressed with the
        # pointer, its list opens in a window of its own, and Escape closes it.
        flows.key("Tab")
        # Right of the three rating columns, where the selected cell's outline is not.
        box = e2e.wait_until(lambda: Screen().box(ACCENT, corner[0] + 100, y, x + width, y + height), 10,
                             "E1's credibility focused")
        before = e2e.visible_windows()
        commit.human_click((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
        e2e.wait_until(lambda: e2e.visible_windows() - before, 20, "the drop-down's list")
        e2e.screenshot("page-layout-grade-list-open.png")
        flows.key("Escape")
        e2e.wait_until(lambda: not (e2e.visible_windows() - before), 20, "the list to close")
        self.park_pointer()
        # Back over the selected cell to E1's name; an edit, then Tab.
        flows.key("shift+Tab", "shift+Tab", "End")
        flows.type_text("X")
        flows.key("Tab")
        try:
            e2e.wait_until(lambda: name_pixels() != clean, 10, "the file name with the unsaved mark")
        finally:
            e2e.screenshot("page-layout-name-after-list.png")

    def test_printed_to_a_file_every_column_and_every_whole_name_is_on_the_page(self):
        # Each name ends in a word of its own: that word printed shows the name printed whole.
        path = write_matrix(os.path.join(self.home.work, "print.ach"), 60, 8,
                            names=lambda e: f"Evidence item {e + 1} seen by the night guard at the harbour "
                                            f"gate an hour before the fire, note Q{e + 1}Z")
        self.open(path)
        before = e2e.visible_windows()
        flows.key("ctrl+p")
        e2e.wait_until(lambda: e2e.visible_windows() - before, 30, "the print dialog")
        e2e.screenshot("page-layout-print-dialog.png")
        # GTK's own "Print to File" is the dialog's only printer; Return prints to output.pdf in
        # the working folder.
        flows.key("Down", "Return")
        printed = os.path.join(self.home.work, "output.pdf")

        def complete():
            try:
                with open(printed, "rb") as handle:
                    return handle.read().rstrip().endswith(b"%%EOF")
            except OSError:
                return False
        e2e.wait_until(complete, 120, "the printed file")
        kept = os.path.join(e2e.artifacts_dir(), "page-layout-print-60x8.pdf")
        shutil.copyfile(printed, kept)
        subprocess.run(["pdftoppm", "-r", "60", "-f", "1", "-l", "1", "-png", kept, kept[:-4]], check=True)
        text = subprocess.run(["pdftotext", "-layout", printed, "-"], capture_output=True, text=True,
                              check=True).stdout
        self.assertEqual([e + 1 for e in range(60) if f"Q{e + 1}Z" not in text], [], "names printed cut")
        self.assertIn("Flag", text)
        self.assertEqual(len(re.findall(r"\bhigh\b", text)), 2 * 60, "credibility and relevance of every row")


if __name__ == "__main__":
    e2e.main(screen=f"{SCREEN[0]}x{SCREEN[1]}x24")
