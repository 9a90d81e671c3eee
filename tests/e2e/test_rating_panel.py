"""The rating panel in the real program: the row of the cell it rates stays drawn while the panel
holds the focus. WebKit once left that row blank when the press came while another control of the
page had the focus."""

import unittest

import test_field_commit as commit
import test_flows as flows
import veltrane_e2e as e2e

# Rows of the matrix are this many pixels apart.
ROW_PITCH = 31


class RatingPanelTest(commit.ExampleTest):
    def test_the_rated_row_stays_drawn_while_the_panel_is_open(self):
        # E1 under H1 opened and closed again: the focus is on that cell now.
        self.open_example()
        self.park_pointer()
        corner = e2e.wait_until(flows.first_cell, 30, "E1 under H1")
        # E2 under H1, one row down, is "++" too.
        e2_top = corner[1] + ROW_PITCH
        commit.human_click(corner[0] + 20, e2_top + 12)
        self.park_pointer()
        e2e.screenshot("rating-panel-open.png")
        fill = commit.topmost_box(flows.VERY_EXPECTED_FILL, e2_top + 4, height=10)
        self.assertIsNotNone(fill)
        self.assertLess(fill[1], e2_top + ROW_PITCH - 4, f"E2's row is not drawn: {fill}")
        # The panel was E2's under H1: its key 1 rates that cell.
        flows.key("1")
        self.assertEqual(flows.values_of(self.save())[1], "I I,C,C")


if __name__ == "__main__":
    e2e.main()
