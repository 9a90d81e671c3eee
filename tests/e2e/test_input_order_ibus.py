"""The input order table of test_input_order.py with the keys going through IBus, as a desktop
with IBus installed and running types them: its daemon answers each key asynchronously, so GTK
hands a key on only after a round trip, while the clicks come straight from the X server."""

import input_methods
import test_input_order as order
import veltrane_e2e as e2e


class InputOrderUnderIBusTest(order.InputOrderTest):
    input_method = input_methods.IBUS


if __name__ == "__main__":
    e2e.main()
