"""The permission check in front of the shell's own operations, seen from the pages of the
dialog probe: its main page and its Help page each call a few operations and note how each was
answered in the recent-files list of the settings file."""

import os
import unittest

import veltrane_e2e as e2e

from test_dialogs import probe_executable


def expected_notes(window):
    return [
        f"{window} event:listen answered an id",
        f"{window} window:set_title rejected window:set_title not allowed",
        f"{window} window:close rejected window:close not allowed",
        f"{window} webview:create_webview_window rejected webview:create_webview_window not allowed",
        f"{window} window:inner_size answered a size",
        f"{window} no:such_operation rejected no:such_operation not allowed",
    ]


class PermissionTest(e2e.ProgramFixture, unittest.TestCase):
    def setUp(self):
        super().setUp()
        self.instance = self.launch(program=probe_executable())
        e2e.wait_until(lambda: self.home.recent()[:1] == ["probe ready, suggestion null"], 60, "the probe page")

    def test_both_windows_subscribe_and_no_refused_operation_runs(self):
        # Newest first: the main page's notes before its "probe ready".
        self.assertEqual(self.home.recent()[1:7], list(reversed(expected_notes("main"))))
        main_window = e2e.x_windows_named("Veltrane")
        self.assertEqual(len(main_window), 1, "the title was not changed and no window was created")

        e2e.wait_for_keyboard(main_window[0])
        e2e.key("F1")
        e2e.wait_until(lambda: self.home.recent()[:1] == ["help probe done"], 30, "the help probe")
        self.assertEqual(self.home.recent()[1:7], list(reversed(expected_notes("help"))))
        # The close was answered before the probe noted it was done: had it run, the window
        # would be gone already.
        self.assertEqual(len(e2e.x_windows_named("Veltrane Help")), 1, "the refused close did not run")
        self.assertEqual(e2e.x_windows_named("Veltrane"), main_window)


if __name__ == "__main__":
    e2e.main()
