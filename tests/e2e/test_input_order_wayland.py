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
    played = (DOUBLE_CLICK,)

    # Wheel turns, a grade picked while the long matrix draws and the save shortcut do not hang
    # on the display's back end: the X run checks them.
    test_a_wheel_turn_after_a_held_click_lets_the_click_land_on_the_row_it_aimed_at = None
    test_a_click_after_a_grade_picked_while_a_long_matrix_draws_takes_effect = None
    test_ctrl_s_saves_the_text_typed_before_it_and_not_after_it = None


if __name__ == "__main__":
    e2e.main(display="wayland")
