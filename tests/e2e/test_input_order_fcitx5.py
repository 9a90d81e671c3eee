"""The input order rows of test_input_order.py with the keys going through fcitx5, as a desktop
with fcitx5 running types them: its GTK module asks the daemon about each key over D-Bus and,
for a key the daemon lets pass, puts the key back in GTK's queue to be handed on."""

import input_methods
import test_input_order as order
import veltrane_e2e as e2e


class InputOrderUnderFcitx5Test(order.KeysAgainstClicks, order.InputOrderTest):
    input_method = input_methods.FCITX5
    # fcitx5's daemon, not its module, ends a syllable still open at a click, and its text comes
    # after the click has reached GTK.
    tests = order.KeysAgainstClicks.tests + ("test_hangul_syllables_land_in_the_field_they_were_typed_in",)
    hangul_cases = ("syllables after a click inside a name and End, at the name's end",
                    "a syllable still open at a click on another name, and one typed after the click")


if __name__ == "__main__":
    e2e.main()
