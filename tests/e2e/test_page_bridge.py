"""Page serving and the bridge in a real web view, seen through a probe page.

The probe program is the real shell with a small page in place of the real one; the page notes
what it was allowed to do in the recent-files list of the settings file.
"""

import json
import os
import signal
import subprocess
import unittest

import accessible as a11y
import veltrane_e2e as e2e


def probe_executable():
    probe = os.path.join(os.path.dirname(e2e.executable()), "veltrane-page-probe")
    if not os.path.exists(probe):
        raise unittest.SkipTest("the probe program is not built")
    return probe


class PageBridgeTest(e2e.ProgramFixture, unittest.TestCase):
    def start_probe(self):
        path = self.home.project("probe.ach")
        self.instance = self.launch(path, program=probe_executable())
        self.instance.wait_for_line(e2e.FRONTEND_READY)
        e2e.wait_until(lambda: f"module ran, pending {path}" in self.home.recent(), 30,
                       "the probe's module")
        return path

    def wait_for_the_probes_own_notes(self):
        """The probe notes its last finding a second after it starts; menu events noted before
        that would be out of order, or pushed out of the recent list."""
        e2e.wait_until(lambda: "still on the page after asking to leave" in self.home.recent(), 30,
                       "the probe's last note")

    def test_the_policy_blocks_inline_scripts_outside_the_hash_list_and_every_fetch(self):
        self.start_probe()
        notes = self.home.recent()
        self.assertIn("hashed inline script ran", notes)
        self.assertIn("fetch refused", notes)
        self.assertNotIn("injected inline script ran", notes)
        self.assertNotIn("inline handler ran", notes)

    def test_the_page_cannot_navigate_away_from_the_programs_origin(self):
        self.start_probe()
        e2e.wait_until(lambda: "still on the page after asking to leave" in self.home.recent(), 30,
                       "the probe to note that it stayed")

    def test_an_unknown_command_is_refused_with_a_text(self):
        self.start_probe()
        self.assertIn("unknown command refused: string", self.home.recent())

    def test_menu_accelerators_reach_the_page_as_menu_events_in_order(self):
        self.start_probe()
        self.wait_for_the_probes_own_notes()
        # The keys are what is tested: they go once the toolkit calls the window active.
        app = a11y.application(self.instance.process.pid)
        a11y.wait_active(a11y.wait_window(app, "frame", "Veltrane"))
        for keys in ("ctrl+shift+s", "F1", "ctrl+e"):
            subprocess.run(["xdotool", "key", keys], check=True)
        expected = ["menu menu enter-evidence", "menu menu help", "menu menu save-as"]
        e2e.wait_until(lambda: self.home.recent()[:3] == expected, 30, "the three menu events")

    def test_open_recent_lists_the_settings_files_entries_and_sends_the_chosen_path(self):
        os.makedirs(os.path.dirname(self.home.settings_file))
        with open(self.home.settings_file, "w", encoding="utf-8") as handle:
            json.dump({"recent": ["/y/b.ach", "/x/Übung 1.achz"], "zoom": 2}, handle)
        self.start_probe()
        self.wait_for_the_probes_own_notes()
        # File > Open Recent > its last entry (the probe's own notes come first).
        app = a11y.application(self.instance.process.pid)
        a11y.open_menu(app, "File", "Open Recent")
        a11y.choose_shown(a11y.menu_entries(app, "File", "Open Recent")[-1])
        e2e.wait_until(lambda: "menu menu open-recent:/x/Übung 1.achz" in self.home.recent(), 30,
                       "the chosen recent entry")

    def test_local_storage_survives_a_restart(self):
        self.start_probe()
        self.assertIn("visits before none", self.home.recent())
        # Ended by a signal, as a session's end would end it.
        self.instance.process.send_signal(signal.SIGTERM)
        self.assertEqual(self.instance.wait(30), -signal.SIGTERM)
        os.remove(self.home.settings_file)  # only the second run's notes from here on
        self.start_probe()
        self.assertIn("visits before 1", self.home.recent())
        storage = os.path.join(self.home.env["XDG_DATA_HOME"], e2e.APP_ID)
        self.assertTrue(os.path.isdir(storage))


if __name__ == "__main__":
    e2e.main()
