"""The credibility and relevance drop-downs in the real program: reached from the keyboard they
take the arrow keys at once, also right after a choice has drawn the page anew; reached with the
pointer, a click opens the list and a key picks the level. The results are read from the file
that Ctrl+S writes.
"""

import subprocess

import test_field_commit as commit
import test_flows as flows
import veltrane_e2e as e2e


def grades(root, row):
    evidence = list(root.iter("EVIDENCE"))[row]
    return evidence.findtext("CREDIBILITY"), evidence.findtext("RELEVANCE")


class GradeDropDownTest(commit.ExampleTest):
    def test_the_keyboard_steps_both_grades_of_a_row(self):
        self.open_example()
        # From the selected cell (E1 under H1) Tab reaches E1's credibility, then its relevance;
        # both are "high" in the worked example.
        # Each choice re-draws the page and asks for the scores, whose answer re-draws it again.
        e2e.page_keys("Tab", "Up")
        e2e.page_keys("Tab", "Up")
        e2e.screenshot("grade-dropdown-keyboard.png")
        root = self.save()
        self.assertEqual(grades(root, 0), ("MEDIUM", "MEDIUM"))
        self.assertEqual(grades(root, 1), ("MEDIUM", "MEDIUM"))

    def test_a_click_opens_the_list_and_a_key_picks_the_level(self):
        self.open_example()
        # The pointer leaves the first cell it pressed, whose hover outline has the accent's
        # colour too.
        self.park_pointer()
        # With E2 selected, five Shift+Tabs from its cell go back to E1's credibility, whose
        # focus ring is then the topmost accent from E1's row down (E1's first cell, no longer
        # selected, shows its fill up to the row's top).
        flows.key("Down", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab", "shift+Tab")
        row_top = e2e.wait_until(flows.first_cell, 10, "E1's first cell")[1]
        ring = e2e.wait_until(lambda: commit.topmost_box(commit.ACCENT, row_top - 4, height=20), 10,
                              "the focus ring of E1's credibility")
        # Back to E2's cell, rated "expected": the page is drawn anew, so the pointer meets
        # freshly built controls.
        e2e.page_keys("Tab", "Tab", "Tab", "Tab", "Tab", "4")
        # The list is a window of its own; keys sent before it shows would reach the closed
        # drop-down instead. The rating's scores draw the page once more when they come back,
        # and a drop-down replaced by that render closes its list: a person then opens it again.
        subprocess.run(["xdotool", "mousemove", str((ring[0] + ring[2]) // 2), str(ring[1] + 10)],
                       check=True)
        e2e.hold_still(what="the pointer's hover")
        for _ in range(3):
            commit.human_click((ring[0] + ring[2]) // 2, ring[1] + 10)
            e2e.hold_still(what="the drop-down's list")
            if e2e.popups():
                break
        self.assertTrue(e2e.popups(), "the drop-down's list did not stay open")
        e2e.screenshot("grade-dropdown-open.png")
        flows.key("Up", "Return")
        root = self.save()
        self.assertEqual(grades(root, 0), ("MEDIUM", "HIGH"))
        self.assertEqual(flows.values_of(root)[1], "C,C,C")


if __name__ == "__main__":
    e2e.main()
