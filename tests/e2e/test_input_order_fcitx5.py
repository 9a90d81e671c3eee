"""The input order rows of test_input_order.py with the keys going through fcitx5, as a desktop
with fcitx5 running types them: its GTK module asks the daemon about each key over D-Bus and,
for a key the daemon lets pass, puts the key back in GTK's queue to be handed on."""

import input_methods
import test_input_order as order
import veltrane_e2e as e2e


class InputOrderUnderFcitx5Test(order.KeysAgainstClicks, order.InputOrderTest):
    input_method = input_methods.FCITX5


if __name__ == "__main__":
    e2e.main()
