"""The input methods the program's keys go through under the harness: GTK's own, IBus, fcitx5, or
IBus reached through the X server's input method protocol (XIM).

With ibus-gtk3 and fcitx5-frontend-gtk3 installed GTK picks one of them for any locale, so
`veltrane_e2e.Home` names GTK's own for every program it starts, and a test that wants another
starts its daemon here (`start`) and hands it the home. Each daemon runs in a folder of its own,
in the test's private session bus and with no panel, as a desktop's would with its default engine
(the US keyboard layout), and answers keys asynchronously, as each does by default.
"""

import os
import shutil
import subprocess
import tempfile

import daemons
import veltrane_e2e as e2e

GTK_OWN = "gtk-im-context-simple"
IBUS = "ibus"
FCITX5 = "fcitx"
XIM = "xim"

# The engine a desktop's panel selects for a US keyboard: keys go on to its process and back.
DEFAULT_ENGINE = "xkb:us::eng"
# ibus-hangul's engine, which starts in Hangul mode only when its settings say so.
HANGUL_ENGINE = "hangul"
HANGUL_SETTINGS = {"org/freedesktop/ibus/engine/hangul": {"initial-input-mode": "'hangul'"}}
# fcitx5's input method for a US keyboard, which its daemon runs inside its own process.
FCITX5_KEYBOARD = "keyboard-us"
# fcitx5-hangul's input method (2-set layout by default), which its daemon runs as an addon.
FCITX5_HANGUL = "hangul"

_MEMORY_CONFIG = "/usr/libexec/ibus-memconf"

# The GTK module each input method's programs load.
_MODULES = {IBUS: "/im-ibus.so", FCITX5: "/im-fcitx5.so", XIM: "/im-xim.so"}


def loaded_input_modules(pid):
    """The GTK input method modules mapped into the process."""
    with open(f"/proc/{pid}/maps", encoding="utf-8") as handle:
        return {line.split()[-1] for line in handle if "/immodules/im-" in line}


def uses(pid, method):
    """The process loaded the GTK module of the input method."""
    return any(path.endswith(_MODULES[method]) for path in loaded_input_modules(pid))


def uses_ibus(pid):
    return uses(pid, IBUS)


def _comm(pid):
    try:
        with open(f"/proc/{pid}/comm", encoding="utf-8") as handle:
            return handle.read().strip()
    except OSError:
        return None


def _environment(pid):
    try:
        with open(f"/proc/{pid}/environ", "rb") as handle:
            return handle.read().split(b"\0")
    except OSError:
        return []


def _write_settings(path, groups):
    """A key file of groups of keys, as GLib and fcitx5 read them."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as handle:
        for group, keys in groups.items():
            handle.write(f"[{group}]\n" + "".join(f"{key}={value}\n" for key, value in keys.items()) + "\n")


class _Daemon:
    """An input method's daemon in a temporary folder of its own, which is its home, settings and
    cache, with its output kept for a failure's message. `method` names the input method."""

    method = None

    def __init__(self, prefix):
        self.folder = tempfile.mkdtemp(prefix=prefix)
        self.log = tempfile.TemporaryFile()
        self.process = None
        self._env = dict(os.environ, HOME=self.folder, XDG_CONFIG_HOME=self.folder,
                         XDG_DATA_HOME=self.folder, XDG_CACHE_HOME=self.folder)

    def _start(self, command, *ready):
        """Starts the daemon and waits for each (condition, what) in `ready`."""
        self.process = subprocess.Popen(command, env=self._env, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        try:
            for condition, what in ready:
                e2e.wait_until(condition, 20, what)
        except BaseException:
            self.stop()
            raise

    def _running(self):
        if self.process.poll() is not None:
            raise AssertionError(f"{self.process.args[0]} ended with {self.process.returncode}: "
                                 f"{self.output()}")
        return True

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def helpers(self):
        """The daemon's other processes that the keys pass through, each as (find, name): `find`
        gives its id, None while there is none."""
        return []

    def program_env(self):
        """The environment a program types through this input method with: a variable's value,
        or None where it must be unset."""
        return {"GTK_IM_MODULE": self.method}

    def processes(self):
        """The process ids the keys pass through on their way to the program and back."""
        found = (find() for find, _ in self.helpers())
        return [self.process.pid] + [pid for pid in found if pid]

    def use_in(self, home):
        for name, value in self.program_env().items():
            if value is None:
                home.env.pop(name, None)
            else:
                home.env[name] = value

    def check_in_use(self, test, pid):
        """The program loaded the input method's GTK module and the daemon and its helpers still
        run: keys went through them, not around them."""
        test.assertTrue(uses(pid, self.method),
                        f"the program did not load {self.method}: {loaded_input_modules(pid)}")
        test.assertIsNone(self.process.poll(), f"the input method's daemon ended: {self.output()}")
        for find, name in self.helpers():
            test.assertIsNotNone(find(), f"{name} is gone")

    def stop(self):
        if self.process:
            daemons.end(self.process)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


class IBusDaemon(_Daemon):
    """An IBus daemon on an address of its own, with `engine` selected and `settings` (GSettings
    paths and their keys) in a settings store of its own, which its engines read. `processes`
    gives the daemon and its engine."""

    method = IBUS
    _extra_flags = []

    def __init__(self, engine=DEFAULT_ENGINE, settings=None):
        super().__init__("veltrane-ibus-")
        self.engine_name = engine
        self.address = f"unix:path={os.path.join(self.folder, 'bus')}"
        self._env.update(IBUS_ADDRESS=self.address, GSETTINGS_BACKEND="keyfile")
        _write_settings(os.path.join(self.folder, "glib-2.0", "settings", "keyfile"), settings or {})
        # The daemon asks the session bus to start IBus's portal; started by the bus it would not
        # find this daemon and end with an error.
        subprocess.run(["dbus-update-activation-environment", f"IBUS_ADDRESS={self.address}",
                        f"XDG_CONFIG_HOME={self.folder}"], check=True, capture_output=True)
        # No panel or emoji picker: nothing of the desktop beyond the engine. The engines other
        # than the default one end unless IBus's settings service runs too, held in memory here;
        # their settings they read from the store above.
        config = "disable" if engine == DEFAULT_ENGINE else _MEMORY_CONFIG
        self._start(["ibus-daemon", "--replace", "--panel=disable", "--emoji-extension=disable",
                     f"--config={config}", "--cache=none", f"--address={self.address}", *self._extra_flags],
                    (self._engine_selected, "the IBus daemon to take its engine"),
                    (self.engine_process, "the IBus engine to start"))

    def _engine_selected(self):
        """Selects the engine; fails until the daemon listens on its address. (The Pinyin
        engine's selection ends with an error even when it took.)"""
        self._running()
        subprocess.run(["ibus", "engine", self.engine_name], env=self._env, capture_output=True)
        return self.engine() == self.engine_name

    def engine(self):
        return subprocess.run(["ibus", "engine"], env=self._env, capture_output=True,
                              text=True).stdout.strip()

    def engine_process(self):
        """The engine's process, which the daemon started: None while there is none."""
        result = subprocess.run(["pgrep", "-P", str(self.process.pid)], capture_output=True, text=True)
        for pid in result.stdout.split():
            if (_comm(pid) or "").startswith("ibus-engine"):
                return int(pid)
        return None

    def helpers(self):
        return [(self.engine_process, "the IBus engine")]

    def program_env(self):
        return dict(super().program_env(), IBUS_ADDRESS=self.address, IBUS_ENABLE_SYNC_MODE=None)

    def check_in_use(self, test, pid):
        """Also: the daemon still runs its engine."""
        super().check_in_use(test, pid)
        test.assertEqual(self.engine(), self.engine_name)


class IBusXimServer(IBusDaemon):
    """An IBus daemon that also serves the X server's input method protocol, through its XIM
    process (ibus-x11): the programs' keys go from the X server to that process, on to the daemon
    and its engine, and back, as under a desktop whose toolkit modules speak only XIM."""

    method = XIM
    _extra_flags = ["--xim"]
    _SERVER = "@server=ibus"

    def __init__(self, engine=DEFAULT_ENGINE, settings=None):
        super().__init__(engine, settings)
        try:
            e2e.wait_until(self._serving, 20, "the IBus XIM server to announce itself")
        except BaseException:
            self.stop()
            raise

    def _serving(self):
        """The XIM process runs and has put its name on the root window."""
        result = subprocess.run(["xprop", "-root", "XIM_SERVERS"], capture_output=True, text=True)
        return self._running() and self.xim_process() and self._SERVER in result.stdout

    def xim_process(self):
        """The daemon's XIM process, which runs detached from it: found by the daemon's address."""
        mark = f"IBUS_ADDRESS={self.address}".encode()
        for entry in os.listdir("/proc"):
            if entry.isdigit() and _comm(entry) == "ibus-x11" and mark in _environment(entry):
                return int(entry)
        return None

    def helpers(self):
        return super().helpers() + [(self.xim_process, "the IBus XIM server")]

    def program_env(self):
        return dict(super().program_env(), XMODIFIERS="@im=ibus")


class Fcitx5Daemon(_Daemon):
    """An fcitx5 daemon on the test's session bus with only its D-Bus front end, the X server's
    keyboard layouts and its US keyboard input method, or `input_method` (an addon) after it: no
    user interface, XIM or IBus stand-in. Its input methods run inside its own process."""

    method = FCITX5
    _ADDONS = "dbus,dbusfrontend,keyboard,xcb"
    _BUS_NAME = "org.fcitx.Fcitx5"

    def __init__(self, input_method=FCITX5_KEYBOARD):
        super().__init__("veltrane-fcitx5-")
        addons = self._ADDONS
        items = {"Groups/0/Items/0": {"Name": FCITX5_KEYBOARD, "Layout": ""}}
        if input_method != FCITX5_KEYBOARD:
            # The keyboard layout first, as fcitx5 keeps it for a field it leaves inactive, and
            # every field active from the start, as after the user's trigger key.
            addons += f",{input_method}"
            items["Groups/0/Items/1"] = {"Name": input_method, "Layout": ""}
            _write_settings(os.path.join(self.folder, "fcitx5", "config"),
                            {"Behavior": {"ActiveByDefault": "True"}})
        _write_settings(os.path.join(self.folder, "fcitx5", "profile"), {
            "Groups/0": {"Name": "Default", "Default Layout": "us", "DefaultIM": input_method},
            **items, "GroupOrder": {"0": "Default"}})
        self._start(["fcitx5", "--replace", "--disable=all", f"--enable={addons}"],
                    (self._on_the_bus, "fcitx5 to take its name on the session bus"))

    def _on_the_bus(self):
        return self._running() and e2e.bus_name_owner(self._BUS_NAME) == self.process.pid

    def program_env(self):
        return dict(super().program_env(), XMODIFIERS=None)

    def check_in_use(self, test, pid):
        """Also: fcitx5 still holds its name, where the program's module reaches it."""
        super().check_in_use(test, pid)
        test.assertEqual(e2e.bus_name_owner(self._BUS_NAME), self.process.pid, "fcitx5 left the bus")


_DAEMONS = {IBUS: IBusDaemon, XIM: IBusXimServer, FCITX5: Fcitx5Daemon}


def start(method):
    """The daemon of the input method, started; None for GTK's own, which has none."""
    return _DAEMONS[method]() if method in _DAEMONS else None


def start_hangul(method):
    """The daemon of the input method, started with its Hangul engine in Hangul mode."""
    if method == FCITX5:
        return Fcitx5Daemon(FCITX5_HANGUL)
    return _DAEMONS[method](HANGUL_ENGINE, HANGUL_SETTINGS)
