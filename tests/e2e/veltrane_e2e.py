"""Helpers for the end-to-end tests of the real executable.

Every test module calls `main()`: it starts itself again under a virtual X server (or, with
`display="wayland"`, a headless Wayland compositor) and a private session bus, so the executable
runs with a real display and a real single-instance bus. The helpers that type, click, look at the
screen and find windows work on either.
"""

import ctypes
import ctypes.util
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import unittest

import wayland_session

INSIDE = "VELTRANE_E2E_INSIDE"
FRONTEND_READY = "Veltrane: frontend ready"
EXIT_APP_LINE = "Veltrane: exit_app"
APP_ID = "org.veltrane.Veltrane"

# Which display the running tests have: "x11" or "wayland" (see `main`).
DISPLAY_KIND = "VELTRANE_E2E_DISPLAY"
WAYLAND = os.environ.get(DISPLAY_KIND) == "wayland"


def executable():
    exe = os.environ.get("VELTRANE_EXE")
    if not exe:
        raise unittest.SkipTest("VELTRANE_EXE is not set")
    return exe


def artifacts_dir():
    folder = os.environ.get("VELTRANE_ARTIFACTS") or os.path.join(tempfile.gettempdir(), "veltrane-artifacts")
    os.makedirs(folder, exist_ok=True)
    return folder


def main(screen="1600x1000x24", display="x11"):
    if os.environ.get(INSIDE) != "1":
        env = dict(os.environ, **{INSIDE: "1", DISPLAY_KIND: display})
        rerun = ["dbus-run-session", "--", sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:]
        if display == "wayland":
            width, height = (int(size) for size in screen.split("x")[:2])
            compositor = wayland_session.Compositor(width, height)
            env.pop("DISPLAY", None)
            env.update(compositor.client_env())
            try:
                code = subprocess.call(rerun, env=env)
            finally:
                compositor.stop()
            sys.exit(code)
        # -noreset: by default the server resets once its last client has gone, as between two
        # tests, and a window manager or program that connects meanwhile is refused.
        sys.exit(subprocess.call(["xvfb-run", "-a", "-s", f"-screen 0 {screen} -noreset", *rerun], env=env))
    unittest.main(verbosity=2, testRunner=unittest.TextTestRunner(resultclass=_ToolkitMessageCheck))


# Every wait is for something the program shows; its time limit is only how long to wait before
# calling it a failure, and a machine busy with other work may need several times as long.
PATIENCE = float(os.environ.get("VELTRANE_E2E_PATIENCE", "3"))


def wait_until(condition, timeout, what):
    deadline = time.monotonic() + timeout * PATIENCE
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


class WindowManager:
    """openbox, for the tests that need a window manager's frames and focus; under Wayland the
    compositor is the window manager, and this only checks that it runs."""

    def __init__(self):
        if WAYLAND:
            self.process = None
            wait_until(wayland_session.running, 20, "the compositor to answer")
            return
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(["openbox", "--sm-disable"], stdout=self.log,
                                        stderr=subprocess.STDOUT)
        wait_until(self.running, 20, "the window manager to start")

    def running(self):
        """The manager has announced itself on the root window."""
        if self.process.poll() is not None:
            self.log.seek(0)
            raise AssertionError(f"openbox ended with {self.process.returncode}: "
                                 f"{self.log.read().decode(errors='replace')}")
        result = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                                text=True)
        return "window id" in result.stdout

    def stop(self):
        if self.process is None:
            return
        self.process.kill()
        self.process.wait()
        self.log.close()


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
        # GTK would pick IBus or fcitx5 once their modules are installed, with or without a
        # daemon: a test that types through one asks for it (input_methods.start and use_in).
        self.env["GTK_IM_MODULE"] = "gtk-im-context-simple"
        self.env.pop("IBUS_ADDRESS", None)
        self.env.pop("XMODIFIERS", None)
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


# How GLib's default handler prints a warning or a critical of any library built on it
# ("(veltrane:4242): Gtk-CRITICAL **: 12:00:00.000: ..."); a message without a domain has none.
TOOLKIT_COMPLAINT = re.compile(r"\([^():]+:\d+\): (?P<kind>(?:[\w.-]+-)?(?:CRITICAL|WARNING)) \*\*: "
                               r"(?:\d+:\d+:\d+\.\d+: )?(?P<text>.*)")

# What libraries print under this harness through no fault of the program, each by its kind and
# exact text.
ALLOWED_COMPLAINTS = {
    # The tests open the menus through the accessibility action, which gives GTK's menu no click or
    # key to tie its pop-up to; a person's click or key is that event.
    ("Gtk-WARNING", "no trigger event for menu popup"),
    # The print dialog's printer list asks the system bus for network printers; the harness runs
    # no system bus.
    ("WARNING", "Couldn't connect to D-Bus system bus, Could not connect: No such file or directory"),
    # While the print dialog (the web view's own) is destroyed, GTK's accessible of each notebook
    # page it removes reports a state change, and the accessibility bridge then asks it for the
    # tab of the page already gone.
    ("Gtk-CRITICAL", "gtk_notebook_get_tab_label: assertion 'list != NULL' failed"),
    # IBus's GTK module puts the keys an engine hands back (ibus-hangul does, for the keys it
    # does not compose) in GDK's queue as new events of no device.
    *(("Gdk-WARNING", f"Event with type {kind} not holding a GdkDevice. It is most likely synthesized "
                      "outside Gdk/GTK+") for kind in (8, 9)),  # key presses and releases
}


def toolkit_complaint(line):
    """The line is a GLib or GTK warning or critical that the harness does not allow."""
    found = TOOLKIT_COMPLAINT.search(line)
    return found is not None and (found["kind"], found["text"]) not in ALLOWED_COMPLAINTS


# The programs started during the running test.
_started_instances = []


def _toolkit_complaints():
    """The warnings and criticals that the programs started during the test printed; the programs
    are then forgotten."""
    found = []
    while _started_instances:
        instance = _started_instances.pop(0)
        found += [line for line in instance.stderr_lines() if toolkit_complaint(line)]
    return found


class _ToolkitMessageCheck(unittest.TextTestResult):
    """Fails a test whose program printed a GLib or GTK warning or critical: each one is a fault
    of the program that the test's own checks may not see."""

    def startTest(self, test):
        _started_instances.clear()
        super().startTest(test)

    def _complaint(self):
        found = _toolkit_complaints()
        if not found:
            return None
        try:
            raise AssertionError("the program printed toolkit warnings or criticals:\n" + "\n".join(found))
        except AssertionError:
            return sys.exc_info()

    def addSuccess(self, test):
        complaint = self._complaint()
        if complaint:
            self.addFailure(test, complaint)
        else:
            super().addSuccess(test)

    def stopTest(self, test):
        # A test that failed for another reason reports these too.
        complaint = self._complaint()
        if complaint:
            self.addFailure(test, complaint)
        super().stopTest(test)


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
        _started_instances.append(self)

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
        code = self.process.wait(timeout * PATIENCE)
        self._reader.join(5)
        if not self._reader.is_alive():
            self.process.stderr.close()
        return code

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
        self.wait()
        # The bus notices the death a moment later; a launch before that would hand its file to
        # the dead process.
        wait_until(lambda: bus_name_owner() != self.process.pid, 30, "the bus to release the program's name")


class ProgramFixture:
    """Mixed in ahead of unittest.TestCase: a private home, a window manager from the start unless
    `window_manager_from_start` is False (a test may start one later as `self.window_manager`),
    and the programs `launch` starts. After each test the programs are killed before the window
    manager stops, and the home goes last."""

    window_manager_from_start = True

    def setUp(self):
        self.home = Home()
        self.window_manager = WindowManager() if self.window_manager_from_start else None
        self.instances = []

    def tearDown(self):
        for instance in self.instances:
            instance.kill()
        if self.window_manager:
            self.window_manager.stop()
        self.home.remove()

    def launch(self, *args, **options):
        instance = Instance(self.home, *args, **options)
        self.instances.append(instance)
        return instance


def _bus_call(method, argument):
    result = subprocess.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus",
                             "--object-path", "/org/freedesktop/DBus", "--method",
                             f"org.freedesktop.DBus.{method}", argument],
                            capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def bus_name_owner(name=APP_ID):
    """The process id that owns the name (the program's) on the session bus, or None."""
    owner = _bus_call("GetNameOwner", name)  # ('<unique name>',)
    if not owner:
        return None
    pid = _bus_call("GetConnectionUnixProcessID", owner.strip("(),'"))  # (uint32 <pid>,)
    return int(pid.strip("(),").split()[-1]) if pid else None


def search_windows(*criteria, timeout=10):
    """Ids of the visible windows that `xdotool search` finds by `criteria`, in its order. A
    window that goes away during the search ends xdotool with an X error and cuts its listing
    short, so such a listing is taken again: a window that was there all along is never missing."""
    deadline = time.monotonic() + timeout * PATIENCE
    while True:
        result = subprocess.run(["xdotool", "search", "--onlyvisible", *criteria], capture_output=True,
                                text=True)
        # Finding nothing ends it with 1 too, but silently.
        if result.returncode == 0 or not result.stderr.strip():
            return [int(line) for line in result.stdout.split()]
        if time.monotonic() > deadline:
            raise AssertionError(f"no complete listing of the windows {criteria}: {result.stderr.strip()}")
        time.sleep(0.05)


def visible_windows(by="class"):
    """The visible windows, found by class (a message dialog or a pop-up may have no title) or
    by name."""
    return set(search_windows(f"--{by}", "."))


def window_shown_since(before, what, timeout=20):
    """The X window, of the lowest id, shown since `before` (a set from `visible_windows("name")`)."""
    return wait_until(lambda: sorted(visible_windows("name") - before), timeout, what)[0]


def x_windows_named(title):
    """Ids of the visible top-level windows whose title is exactly `title` (under Wayland, the
    compositor's ids of its windows)."""
    if WAYLAND:
        return wayland_session.windows_named(title)
    return search_windows("--name", f"^{title}$")


def main_window(timeout=10):
    """The program's one main window, once it is shown."""
    return wait_until(lambda: x_windows_named("Veltrane"), timeout, "the main window")[0]


def window_name(window):
    """The window's title as the X server (or the compositor) holds it."""
    if WAYLAND:
        return wayland_session.window_title(window)
    result = subprocess.run(["xdotool", "getwindowname", str(window)], capture_output=True, text=True)
    return result.stdout.rstrip("\n")


def activate(window):
    """Brings the window forward through the window manager, as a person does who clicks it or
    picks it in a task bar: once. Whether it then holds the keyboard is for the caller to see."""
    if WAYLAND:
        wayland_session.activate(window)
        return
    try:
        subprocess.run(["xdotool", "windowactivate", "--sync", str(window)], timeout=10,
                       capture_output=True)
    except subprocess.TimeoutExpired:
        pass  # the keys below then show whether the focus arrived


def window_geometry(window):
    """(x, y, width, height) of a window, as xdotool (or the compositor) reports it."""
    if WAYLAND:
        return wayland_session.window_geometry(window)
    result = subprocess.run(["xdotool", "getwindowgeometry", "--shell", str(window)],
                            capture_output=True, text=True, check=True)
    values = dict(line.split("=", 1) for line in result.stdout.split())
    return tuple(int(values[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))


def screenshot(name):
    path = os.path.join(artifacts_dir(), name)
    if WAYLAND:
        wayland_session.screenshot(path)
    else:
        subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
    return path


_virtual_input = None


def _wayland_input():
    """The virtual keyboard and pointer, plugged in at first use and kept for the whole run."""
    global _virtual_input
    if _virtual_input is None:
        screen = Picture()
        _virtual_input = wayland_session.VirtualInput(screen.width, screen.height)
    return _virtual_input


def key(*names):
    """Presses the keys in turn; each one reaches whatever holds the keyboard when it comes."""
    for name in names:
        if WAYLAND:
            _wayland_input().key(name)
        else:
            subprocess.run(["xdotool", "key", "--clearmodifiers", name], check=True)


TYPING_DELAY_MS = 40


def type_text(text):
    if WAYLAND:
        _wayland_input().type_text(text, TYPING_DELAY_MS / 1000)
    else:
        subprocess.run(["xdotool", "type", "--delay", str(TYPING_DELAY_MS), text], check=True)


def move_pointer(x, y):
    if WAYLAND:
        _wayland_input().move(x, y)
    else:
        subprocess.run(["xdotool", "mousemove", str(x), str(y)], check=True)


def press_at(x, y):
    """Moves the pointer to (x, y) and holds its first button down there."""
    if WAYLAND:
        _wayland_input().move(x, y)
        _wayland_input().button(True)
    else:
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "mousedown", "1"], check=True)


def release():
    """Lets the pointer's first button go."""
    if WAYLAND:
        _wayland_input().button(False)
    else:
        subprocess.run(["xdotool", "mouseup", "1"], check=True)


def click_at(x, y, presses=1, gap_ms=80):
    """Moves the pointer to (x, y) and clicks its first button there, `presses` times, `gap_ms`
    apart."""
    if WAYLAND:
        pointer = _wayland_input()
        pointer.move(x, y)
        for number in range(presses):
            if number:
                time.sleep(gap_ms / 1000)
            pointer.button(True)
            pointer.button(False)
    else:
        repeat = ["--repeat", str(presses), "--delay", str(gap_ms)] if presses > 1 else []
        subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", *repeat, "1"], check=True)


def wheel_down(steps):
    if WAYLAND:
        _wayland_input().wheel(steps)
    else:
        subprocess.run(["xdotool", "click", "--repeat", str(steps), "--delay", "30", "5"], check=True)


def input_focus():
    """The X window that holds the keyboard focus, as the server sees it."""
    result = subprocess.run(["xdotool", "getwindowfocus"], capture_output=True, text=True)
    return int(result.stdout) if result.stdout.strip() else None


def holds_keyboard(window):
    """The X server (or the compositor) hands the window (or a window inside it) the keyboard now."""
    if WAYLAND:
        return wayland_session.keyboard_window() == window
    focused = input_focus()
    return focused is not None and (focused == window or window in _ancestors(focused))


def keyboard_holder():
    """Which X window holds the keyboard, for a failure's message."""
    if WAYLAND:
        focused = wayland_session.keyboard_window()
        return f"window {focused} ({window_name(focused)!r})" if focused else "no window"
    focused = input_focus()
    return f"X window {focused} ({window_name(focused)!r})" if focused else "no window"


def wait_for_keyboard(window, timeout=20):
    """Waits until the X server hands the window the keyboard, as the window manager does with a
    window the program shows or brings forward: from then on keys reach it, in order. Nothing is
    activated here, so a window that the program shows without the keyboard fails the test."""
    try:
        wait_until(lambda: holds_keyboard(window), timeout, f"window {window} to hold the keyboard")
    except AssertionError as error:
        raise AssertionError(f"{error}; {keyboard_holder()} holds it") from None


def bring_forward(window, timeout=20):
    """Brings a window that stands behind another forward, as a person clicks it, and waits until
    it holds the keyboard."""
    activate(window)
    wait_for_keyboard(window, timeout)


class _WindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int),
                ("height", ctypes.c_int), ("border_width", ctypes.c_int), ("depth", ctypes.c_int),
                ("visual", ctypes.c_void_p), ("root", ctypes.c_ulong), ("class_", ctypes.c_int),
                ("bit_gravity", ctypes.c_int), ("win_gravity", ctypes.c_int),
                ("backing_store", ctypes.c_int), ("backing_planes", ctypes.c_ulong),
                ("backing_pixel", ctypes.c_ulong), ("save_under", ctypes.c_int),
                ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


_IS_VIEWABLE = 2
_x11_library = None


def _x11():
    global _x11_library
    if _x11_library is None:
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                             ctypes.POINTER(_WindowAttributes)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler.restype = ctypes.c_void_p
        # A window may vanish between the listing and the question about it: ignore that error
        # instead of letting Xlib end the test.
        x11._ignore_errors = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(
            lambda display, event: 0)
        x11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
        x11.XSetErrorHandler(ctypes.cast(x11._ignore_errors, ctypes.c_void_p))
        _x11_library = x11
    return _x11_library


def _query_tree(x11, display, window):
    root, parent = ctypes.c_ulong(), ctypes.c_ulong()
    children, count = ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()
    if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent),
                          ctypes.byref(children), ctypes.byref(count)):
        return None, []
    listed = [children[index] for index in range(count.value)]
    if children:
        x11.XFree(children)
    return parent.value, listed


def framed(window):
    """The window manager has taken the window into a frame of its own."""
    return len(_ancestors(window)) > 1


def _ancestors(window):
    x11 = _x11()
    display = x11.XOpenDisplay(None)
    try:
        chain = []
        parent, _ = _query_tree(x11, display, window)
        while parent:
            chain.append(parent)
            parent, _ = _query_tree(x11, display, parent)
        return chain
    finally:
        x11.XCloseDisplay(display)


def popups():
    """The mapped pop-up windows on screen (menus, drop-down lists), in stacking order: the
    windows the window manager does not frame. The toolkit's own helpers stand off screen."""
    x11 = _x11()
    display = x11.XOpenDisplay(None)
    if not display:
        raise AssertionError("cannot open the X display")
    try:
        _, children = _query_tree(x11, display, x11.XDefaultRootWindow(display))
        found = []
        for window in children:
            attributes = _WindowAttributes()
            if (x11.XGetWindowAttributes(display, window, ctypes.byref(attributes))
                    and attributes.map_state == _IS_VIEWABLE and attributes.override_redirect
                    and attributes.x + attributes.width > 0 and attributes.y + attributes.height > 0):
                found.append(window)
        return found
    finally:
        x11.XCloseDisplay(display)


class Picture:
    """What the screen shows now, pixel by pixel."""

    def __init__(self):
        if WAYLAND:
            image = wayland_session.picture_ppm()
        else:
            image = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"],
                                   capture_output=True, check=True).stdout
        # Binary PPM: "P6", width, height, maximum value, each followed by one blank, then RGB
        # rows (whose first bytes may look like blanks too).
        header = re.match(rb"P6\s+(\d+)\s+(\d+)\s+\d+\s", image)
        self.width, self.height = int(header.group(1)), int(header.group(2))
        self.pixels = image[header.end():]

    def at(self, x, y):
        offset = (y * self.width + x) * 3
        return tuple(self.pixels[offset:offset + 3])


def settle(before, timeout=30, what="the screen to settle"):
    """Waits until the screen shows something other than the picture `before` and then holds
    still from one picture to the next: what the program drew in answer is all there."""
    wait_until(lambda: Picture().pixels != before.pixels, timeout, what)
    hold_still(timeout, what)


def hold_still(timeout=30, what="the screen to hold still"):
    """Waits until two pictures of the screen in a row are the same."""
    last = [Picture().pixels]

    def still():
        now = Picture().pixels
        same = now == last[0]
        last[0] = now
        return same
    wait_until(still, timeout, what)


def settle_after(action, what, timeout=30):
    """Does the action, then waits until the screen shows its answer and holds still."""
    before = Picture()
    action()
    settle(before, timeout, what)


def page_type(text, timeout=30):
    """Text typed into the page, then the page's answer drawn (see `page_keys`)."""
    settle_after(lambda: type_text(text), f"the page to show {text!r}", timeout)


def page_keys(*names, timeout=30):
    """Keys for the page, pressed as a person does who watches the screen: the next thing happens
    once the page has drawn its answer. The web view hands the page its keys one at a time, so
    a menu accelerator pressed too soon could overtake the keys still waiting."""
    settle_after(lambda: key(*names), f"the page to draw its answer to {names}", timeout)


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
