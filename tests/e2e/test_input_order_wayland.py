"""Input made while the page is busy, under a Wayland compositor (sway, headless), with the program
on GDK's Wayland back end and the keys and clicks made by a virtual keyboard and pointer that stay
plugged in for the whole run, as a person's do. GDK reads the compositor's events in batches
there, not one at a time as from the X server, and makes its double press of two presses from the
same device.

The rows of test_input_order.py that hang on how GDK hands out presses and keys: the double-click
on a word after keys typed in another row, on the worked example and on a long matrix, and the
input right after a page loss.
"""

import test_input_order as order
import veltrane_e2e as e2e

DOUBLE_CLICK = "a double-click on a word after keys typed in another row selects that word"


class InputOrderUnderWaylandTest(order.InputOrderTest):
    # Wheel turns, a grade picked while the long matrix draws, the save shortcut and the input
    # methods' own rows do not hang on the display's back end: the X runs check them.
    tests = ("test_keys_and_a_click_queued_in_a_busy_page_take_effect_as_made",
             "test_a_double_click_on_a_word_after_keys_typed_in_another_row_of_a_long_matrix_selects_it",
             "test_input_right_after_a_page_loss_is_dropped_and_the_page_back_takes_input")
    cases = (DOUBLE_CLICK,)


if __name__ == "__main__":
    e2e.main(display="wayland")
