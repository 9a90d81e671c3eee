"""The input methods the program's keys go through under the harness: GTK's own, or IBus.

With ibus-gtk3 installed GTK picks IBus for any locale, so `veltrane_e2e.Home` names GTK's own
for every program it starts, and a test that wants IBus starts a daemon here and hands it the
home. The daemon runs in the test's private session bus with no panel, as a desktop's would with
its default engine (the US keyboard layout), and answers keys asynchronously, as IBus does by
default.
"""

import os
import shutil
import subprocess
import tempfile

import daemons
import veltrane_e2e as e2e

GTK_OWN = "gtk-im-context-simple"
IBUS = "ibus"

# The engine a desktop's panel selects for a US keyboard: keys go on to its process and back.
DEFAULT_ENGINE = "xkb:us::eng"

_IBUS_MODULE = "/im-ibus.so"


def loaded_input_modules(pid):
    """The GTK input method modules mapped into the process."""
    with open(f"/proc/{pid}/maps", encoding="utf-8") as handle:
        return {line.split()[-1] for line in handle if "/immodules/im-" in line}


def uses_ibus(pid):
    return any(path.endswith(_IBUS_MODULE) for path in loaded_input_modules(pid))


class IBusDaemon:
    """An IBus daemon on an address of its own, with its default engine selected. `use_in` makes
    the programs a home starts type through it; `processes` gives the daemon and its engine."""

    def __init__(self):
        self.folder = tempfile.mkdtemp(prefix="veltrane-ibus-")
        self.address = f"unix:path={os.path.join(self.folder, 'bus')}"
        env = dict(os.environ, IBUS_ADDRESS=self.address, XDG_CONFIG_HOME=self.folder,
                   XDG_CACHE_HOME=self.folder)
        # The daemon asks the session bus to start IBus's portal; started by the bus it would not
        # find this daemon and end with an error.
        subprocess.run(["dbus-update-activation-environment", f"IBUS_ADDRESS={self.address}",
                        f"XDG_CONFIG_HOME={self.folder}"], check=True, capture_output=True)
        self.log = tempfile.TemporaryFile()
        # No panel, emoji picker or settings store: nothing of the desktop beyond the engine.
        self.process = subprocess.Popen(
            ["ibus-daemon", "--replace", "--panel=disable", "--emoji-extension=disable",
             "--config=disable", "--cache=none", f"--address={self.address}"],
            env=env, stdin=subprocess.DEVNULL, stdout=self.log, stderr=subprocess.STDOUT)
        self._env = env
        try:
            e2e.wait_until(self._engine_selected, 20, "the IBus daemon to take its engine")
            e2e.wait_until(self.engine_process, 20, "the IBus engine to start")
        except BaseException:
            self.stop()
            raise

    def _engine_selected(self):
        """Selects the engine; fails until the daemon listens on its address."""
        if self.process.poll() is not None:
            raise AssertionError(f"ibus-daemon ended with {self.process.returncode}: {self.output()}")
        return subprocess.run(["ibus", "engine", DEFAULT_ENGINE], env=self._env,
                              capture_output=True).returncode == 0

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def engine(self):
        return subprocess.run(["ibus", "engine"], env=self._env, capture_output=True,
                              text=True).stdout.strip()

    def engine_process(self):
        """The engine's process, which the daemon started: None while there is none."""
        result = subprocess.run(["pgrep", "-P", str(self.process.pid)], capture_output=True, text=True)
        for pid in result.stdout.split():
            try:
                with open(f"/proc/{pid}/comm", encoding="utf-8") as handle:
                    if handle.read().strip().startswith("ibus-engine"):
                        return int(pid)
            except OSError:
                pass
        return None

    def processes(self):
        """The daemon's and its engine's process ids: the keys pass through both."""
        engine = self.engine_process()
        return [self.process.pid] + ([engine] if engine else [])

    def use_in(self, home):
        home.env.update(GTK_IM_MODULE=IBUS, IBUS_ADDRESS=self.address)
        home.env.pop("IBUS_ENABLE_SYNC_MODE", None)

    def check_in_use(self, test, pid):
        """The program loaded GTK's IBus module and the daemon still runs its engine: keys went
        through IBus, not around it."""
        test.assertTrue(uses_ibus(pid), f"the program did not load IBus: {loaded_input_modules(pid)}")
        test.assertIsNone(self.process.poll(), f"ibus-daemon ended: {self.output()}")
        test.assertEqual(self.engine(), DEFAULT_ENGINE)
        test.assertIsNotNone(self.engine_process(), "the IBus engine is gone")

    def stop(self):
        daemons.end(self.process)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)
