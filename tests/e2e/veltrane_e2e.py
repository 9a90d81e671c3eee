"""Helpers for the end-to-end tests of the real executable.

Every test module calls `main()`: it starts itself again under a virtual X server and a private
session bus, so the executable runs with a real display and a real single-instance bus.
"""

import ctypes
import ctypes.util
import json
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

INSIDE = "VELTRANE_E2E_INSIDE"
FRONTEND_READY = "Veltrane: frontend ready"
EXIT_APP_LINE = "Veltrane: exit_app"
APP_ID = "org.veltrane.Veltrane"


def executable():
    exe = os.environ.get("VELTRANE_EXE")
    if not exe:
        raise unittest.SkipTest("VELTRANE_EXE is not set")
    return exe


def artifacts_dir():
    folder = os.environ.get("VELTRANE_ARTIFACTS") or os.path.join(tempfile.gettempdir(), "veltrane-artifacts")
    os.makedirs(folder, exist_ok=True)
    return folder


def main(screen="1600x1000x24"):
    if os.environ.get(INSIDE) != "1":
        env = dict(os.environ, **{INSIDE: "1"})
        command = ["xvfb-run", "-a", "-s", f"-screen 0 {screen}",
                   "dbus-run-session", "--", sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:]
        sys.exit(subprocess.call(command, env=env))
    unittest.main(verbosity=2)


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class WindowManager:
    """openbox, for the tests that need a window manager's frames and focus."""

    def __init__(self):
        self.process = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        time.sleep(0.3)

    def stop(self):
        self.process.kill()
        self.process.wait()


class Home:
    """Private configuration, data and cache folders: the settings file and local storage."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="veltrane-e2e-")
        self.env = dict(os.environ)
        for name, sub in (("XDG_CONFIG_HOME", "config"), ("XDG_DATA_HOME", "data"),
                          ("XDG_CACHE_HOME", "cache")):
            path = os.path.join(self.root, sub)
            os.makedirs(path)
            self.env[name] = path
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        self.env.pop("VELTRANE_TEST_FAIL_CONTEXT", None)
        self.work = os.path.join(self.root, "work")
        os.makedirs(self.work)

    @property
    def settings_file(self):
        return os.path.join(self.env["XDG_CONFIG_HOME"], APP_ID, "settings.json")

    def recent(self):
        try:
            with open(self.settings_file, encoding="utf-8") as handle:
                return json.load(handle).get("recent", [])
        except (OSError, ValueError):
            return []

    def project(self, name):
        """A copy of the worked example under `name` in the work folder."""
        source = os.path.join(os.path.dirname(__file__), "data", "example.ach")
        path = os.path.join(self.work, name)
        shutil.copyfile(source, path)
        return path

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Instance:
    """One process of the program, with its standard error collected line by line. With
    `own_group` it leads a process group of its own, which its web processes join, as a program
    started from a terminal does."""

    def __init__(self, home, *args, cwd=None, extra_env=None, program=None, own_group=False):
        env = dict(home.env, **(extra_env or {}))
        self.started = time.monotonic()
        self.process = subprocess.Popen([program or executable(), *args], cwd=cwd or home.work, env=env,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, text=True, errors="replace",
                                        process_group=0 if own_group else None)
        self.lines = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stderr:
            with self._lock:
                self.lines.append((time.monotonic(), line.rstrip("\n")))

    def stderr_lines(self):
        with self._lock:
            return [line for _, line in self.lines]

    def wait_for_line(self, text, timeout=60):
        def seen():
            with self._lock:
                for stamp, line in self.lines:
                    if line == text:
                        return stamp
            if self.process.poll() is not None:
                self._reader.join(2)
                with self._lock:
                    if any(line == text for _, line in self.lines):
                        return True
                raise AssertionError(f"the program ended with {self.process.returncode} before "
                                     f"{text!r}; standard error: {self.stderr_lines()}")
            return None
        return wait_until(seen, timeout, repr(text))

    def wait(self, timeout=30):
        code = self.process.wait(timeout)
        self._reader.join(5)
        if not self._reader.is_alive():
            self.process.stderr.close()
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.wait()


def x_windows_named(title):
    """Ids of the visible top-level windows whose title is exactly `title`."""
    result = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                            capture_output=True, text=True)
    return [int(line) for line in result.stdout.split()]


def window_name(window):
    """The window's title as the X server holds it."""
    result = subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, text=True)
    return result.stdout.rstrip("\n")


def activate(window):
    """Gives the window the keyboard focus through the window manager."""
    try:
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], timeout=10,
                       capture_output=True)
    except subprocess.TimeoutExpired:
        pass  # the keys below then show whether the focus arrived


def window_geometry(window):
    """(x, y, width, height) of a window, as xdotool reports it."""
    result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)],
                            capture_output=True, text=True, check=True)
    values = dict(line.split("=", 1) for line in result.stdout.split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def screenshot(name):
    path = os.path.join(artifacts_dir(), name)
    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
    return path


class _ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("data", ctypes.c_long * 5)]


class _XEvent(ctypes.Union):
    _fields_ = [("xclient", _ClientMessage), ("pad", ctypes.c_long * 24)]


def request_close(window):
    """Asks the window to close as a user does: WM_DELETE_WINDOW through WM_PROTOCOLS."""
    x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.POINTER(_XEvent)]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the X display")
    try:
        event = _XEvent()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0  # CurrentTime
        if not x11.XSendEvent(display, window, 0, 0, ctypes.byref(event)):
            raise AssertionError("XSendEvent failed")
        x11.XFlush(display)
    finally:
        x11.XCloseDisplay(display)
