"""The input order rows of test_input_order.py with the keys going through the X server's input
method protocol (XIM), to IBus's XIM server: GTK's XIM module hands each key to the X server's
input method, which sends it back, or what it composed, as events of its own."""

import input_methods
import test_input_order as order
import veltrane_e2e as e2e


class InputOrderUnderXimTest(order.KeysAgainstClicks, order.InputOrderTest):
    input_method = input_methods.XIM
    tests = order.KeysAgainstClicks.tests + ("test_ctrl_s_after_hangul_typed_through_the_server_saves_it",)
    hangul_tests = ("test_ctrl_s_after_hangul_typed_through_the_server_saves_it",)

    def test_ctrl_s_after_hangul_typed_through_the_server_saves_it(self):
        # With an engine that composes, the server keeps the shell's marker behind the keys
        # without a word: the wait for it ends as for an input method that is lost, and the
        # shortcut takes effect.
        self.play_and_check("hangul-save", [("name", 1)], [("keys", "g", "k", "s", "Return", "ctrl+s")],
                            {"names": order.with_name(1, order.NAMES[1] + "\ud55c")}, paused=False)


if __name__ == "__main__":
    e2e.main()
