"""A word copied right after a double-click on the long matrix, busy or idle, under GTK's own input
method: a file of its own, so that it runs beside the input-order table rather than after it. The
presses' order against the page's render hangs on no input method."""

import test_field_commit as commit
import test_flows as flows
import test_input_order as order
import veltrane_e2e as e2e

# A double-click on the first word of the fourth row's name ("No"), then copied: the steps before
# it, those made at once with it, and whether the page is paused meanwhile. On a page with nothing
# to draw; right after keys typed in another row, whose field the first press leaves; and that
# on a paused page, which takes the keys and both presses at once when it goes on.
COPIED_WORD_CASES = {
    "on a page with nothing to draw": ([("name", 3)], [("word", 3)], False),
    "right after keys typed in another row": ([("name", 2)], [("text", "k"), ("word", 3)], False),
    "right after keys typed in another row, on a paused page":
        ([("name", 2)], [("text", "k"), ("word", 3)], True),
}


class CopiedWordTest(order.InputOrderTest):
    tests = ("test_a_word_copied_after_a_double_click_on_a_busy_page_pastes_as_after_an_idle_one",)

    def test_a_word_copied_after_a_double_click_on_a_busy_page_pastes_as_after_an_idle_one(self):
        # WebKit copies a word that a double-click selected as a word, and a paste sets it off
        # with a space; a selection a script made, as a render restoring the field's does, it
        # copies as plain text. The press that leaves the typed row sets off a render of every
        # row: the second press must come once the page is done with it, as on an idle page.
        for number, (case, (before, during, paused)) in enumerate(COPIED_WORD_CASES.items()):
            with self.subTest(case):
                pasted = self.copy_and_paste(f"copy-{number}", before, during, paused)
                self.assertEqual(pasted, order.NAMES[4] + " No")

    def copy_and_paste(self, name, before, during, paused):
        """Plays the case (see `play`) on the long matrix, copies with Ctrl+C and pastes at the end
        of the fifth row's name; gives that name as Ctrl+S saves it."""
        path = self.home.project(f"{name}.ach")
        order.long_example(path, order.LONG_MATRIX_ROWS - len(order.NAMES))
        try:
            self.play(f"{name}.ach", before, during, path, paused=paused)
            e2e.key("ctrl+c")
            self.run_step(("name", 4), watched=True)
            e2e.page_keys("ctrl+v")
            e2e.screenshot(f"input-order-{name}.png")
            flows.key("ctrl+s")
            return commit.names(self.saved_file(), "EVIDENCE")[4]
        finally:
            self.finish()


if __name__ == "__main__":
    e2e.main()
