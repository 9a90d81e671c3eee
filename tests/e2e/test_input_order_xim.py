"""The input order rows of test_input_order.py with the keys going through the X server's input
method protocol (XIM), to IBus's XIM server: GTK's XIM module hands each key to the X server's
input method, which sends it back, or what it composed, as events of its own."""

import input_methods
import test_input_order as order
import veltrane_e2e as e2e


class InputOrderUnderXimTest(order.KeysAgainstClicks, order.InputOrderTest):
    input_method = input_methods.XIM


if __name__ == "__main__":
    e2e.main()
