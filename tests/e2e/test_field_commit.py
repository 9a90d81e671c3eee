"""Leaving an edited name field in the real program: a click on the toolbar's "Evidence" still
adds a row, and Tab or Shift+Tab still moves the focus to the next control, where typed keys
land. The results are read from the file that Ctrl+S writes.

The fields are reached from the keyboard, starting at the first rating cell (found on the screen
by its colour); the "Evidence" button is found by the focus ring drawn around it while it has the
keyboard focus.
"""

import os
import time
import unittest

import test_flows as flows
import veltrane_e2e as e2e

# The light theme's accent, which draws the keyboard focus ring (and the selected cell's outline,
# further down).
ACCENT = bytes((0x1F, 0x5D, 0x85))


def topmost_box(colour, top, height=40):
    """(left, top, right, bottom) of the topmost pixels of the colour at or below the row `top`:
    those within `height` rows of the first row that holds the colour. None when there is none."""
    picture = e2e.Picture()
    width, rows, pixels = picture.width, picture.height, picture.pixels
    xs, ys = [], []
    for row in range(top, rows):
        if ys and row > ys[0] + height:
            break
        line = pixels[row * width * 3:(row + 1) * width * 3]
        offset = line.find(colour)
        while offset >= 0:
            if offset % 3 == 0:
                xs.append(offset // 3)
                ys.append(row)
            offset = line.find(colour, offset + 1)
    return (min(xs), min(ys), max(xs), max(ys)) if xs else None


# How long a person holds the button down in a click: the page's timers run before the release.
CLICK_HOLD = 0.15


def human_click(x, y):
    """A click as a person makes it, who then looks at what it did: the next step waits until
    the page has drawn its answer (the web view hands the page clicks and keys in queues of
    their own, so a key sent at once could overtake the click)."""
    before = e2e.Picture()
    e2e.press_at(x, y)
    time.sleep(CLICK_HOLD)
    e2e.release()
    e2e.settle(before, what="the page's answer to the click")


def names(root, tag):
    return [element.findtext("NAME") for element in root.iter(tag)]


class ExampleTest(e2e.ProgramFixture, unittest.TestCase):
    """The real program with the worked example open and its first cell selected; `save` writes
    it with Ctrl+S and gives the saved file's root."""

    start = flows.FlowTest.start
    start_with = flows.FlowTest.start_with
    focus = flows.FlowTest.focus
    click_first_cell = flows.FlowTest.click_first_cell
    rating_panel_area = flows.FlowTest.rating_panel_area
    read_bytes = staticmethod(flows.FlowTest.read_bytes)

    def open_example(self):
        self.path = self.home.project("border.ach")
        self.start_with(self.path)
        self.saved = self.read_bytes(self.path)
        # The press opens the rating panel on E1 under H1; Escape closes it onto the cell.
        self.click_first_cell()
        flows.key("Escape")

    def park_pointer(self):
        """Moves the pointer off the matrix, whose controls under it would show the accent of
        their hover outline; gives the window's top."""
        x, y, _, _ = e2e.window_geometry(self.window)
        e2e.move_pointer(x + 5, y + 700)
        e2e.hold_still(what="the hover outline to go")
        return y

    def save(self):
        flows.key("ctrl+s")
        e2e.wait_until(lambda: self.read_bytes(self.path) != self.saved, 30, "the saved file")
        _, root = flows.read_project_file(self.path)
        return root


class FieldCommitTest(ExampleTest):
    def test_a_click_on_evidence_after_typing_in_a_hypothesis_name_adds_one_row(self):
        self.open_example()
        # Backwards from the cell: E1's name, then the three hypothesis heads (remove button
        # and name each), then the toolbar's enabled controls: colours, mode, "Hypothesis",
        # "Evidence".
        flows.key(*["shift+Tab"] * 11)
        y = self.park_pointer()
        ring = e2e.wait_until(lambda: topmost_box(ACCENT, y), 10, "the focus ring of \"Evidence\"")
        e2e.screenshot("field-commit-evidence-focused.png")
        # On to H1's name: "Hypothesis", mode, colours, then the name, whose text Tab selects.
        flows.key("Tab", "Tab", "Tab", "Tab", "End")
        e2e.page_type("X")
        human_click((ring[0] + ring[2]) // 2, (ring[1] + ring[3]) // 2)
        e2e.screenshot("field-commit-evidence-clicked.png")
        # The new row's name has the focus, its made-up text selected: the typed key replaces it.
        e2e.page_type("Q")
        e2e.screenshot("field-commit-evidence-added.png")
        root = self.save()
        self.assertEqual(names(root, "HYPOTHESIS"), ["H1 AttackX", "H2 Bluff", "H3 Exercise"])
        rows = names(root, "EVIDENCE")
        self.assertEqual(len(rows), 6, rows)
        self.assertEqual(rows[5], "Q")

    def test_tab_and_shift_tab_out_of_an_edited_name_reach_the_next_control(self):
        self.open_example()
        # E1's name, edited; Tab goes on to the selected cell, where a digit rates it.
        flows.key("shift+Tab", "End")
        flows.type_text("E")
        flows.key("Tab", "1")
        # Back to H1's name (seven stops before the cell), edited; two Tabs reach H2's name,
        # whose text the second Tab selects, so the letter replaces it.
        flows.key(*["shift+Tab"] * 7, "End")
        flows.type_text("X")
        flows.key("Tab", "Tab")
        flows.type_text("Z")
        # Two Shift+Tabs from the edited H2 name reach H1's name again.
        flows.key("shift+Tab", "shift+Tab", "End")
        e2e.page_type("W")
        e2e.screenshot("field-commit-tabbed.png")
        root = self.save()
        self.assertEqual(names(root, "HYPOTHESIS"), ["H1 AttackXW", "Z", "H3 Exercise"])
        self.assertEqual(names(root, "EVIDENCE")[0], "Troops moved to borderE")
        self.assertEqual(flows.values_of(root)[0], "I I,C C,C")


if __name__ == "__main__":
    e2e.main()
