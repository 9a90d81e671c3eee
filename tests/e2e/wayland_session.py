"""A Wayland session for the end-to-end tests: sway without a screen (its headless back end) and a
client of its virtual keyboard and virtual pointer, which types and clicks as a person's devices
do. The program runs on GDK's Wayland back end there.

sway refuses to start as root, so under root it runs as the unprivileged user `nobody`, in a
runtime folder of its own; the test's own processes reach its sockets by their full paths.
"""

import array
import ctypes
import ctypes.util
import json
import os
import pwd
import shutil
import socket
import struct
import subprocess
import tempfile
import time

import daemons

COMPOSITOR_USER = "nobody"

# Linux input event codes (linux/input-event-codes.h).
BUTTON_LEFT = 0x110
# Each modifier as xdotool names it: its key, and its name in the keymap.
_MODIFIERS = {"ctrl": ("Control_L", "Control"), "shift": ("Shift_L", "Shift"), "alt": ("Alt_L", "Mod1"),
              "super": ("Super_L", "Mod4")}


class Compositor:
    """sway on a headless output of `width` x `height` at the layout's origin, so that output
    pixels, pointer positions and window rectangles share one set of coordinates."""

    def __init__(self, width, height):
        self.folder = tempfile.mkdtemp(prefix="veltrane-sway-")
        os.chmod(self.folder, 0o755)
        self.runtime = os.path.join(self.folder, "runtime")
        os.mkdir(self.runtime, 0o700)
        self.client_runtime = os.path.join(self.folder, "client-runtime")
        os.mkdir(self.client_runtime, 0o700)
        config = os.path.join(self.folder, "config")
        with open(config, "w", encoding="utf-8") as handle:
            handle.write(f"output HEADLESS-1 resolution {width}x{height} position 0 0\n"
                         "xwayland disable\n"
                         "default_border none\n"
                         "focus_follows_mouse no\n"
                         # At the size it asks for, as on X, not tiled over the whole output.
                         "for_window [title=\".*\"] floating enable\n")
        os.chmod(config, 0o644)
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.folder,
               "XDG_RUNTIME_DIR": self.runtime, "WLR_BACKENDS": "headless",
               "WLR_LIBINPUT_NO_DEVICES": "1", "WLR_RENDERER": "pixman"}
        command = ["sway", "-c", config]
        if os.getuid() == 0:
            user = pwd.getpwnam(COMPOSITOR_USER)
            os.chown(self.runtime, user.pw_uid, user.pw_gid)
            command = ["setpriv", f"--reuid={user.pw_uid}", f"--regid={user.pw_gid}", "--clear-groups",
                       *command]
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.DEVNULL, stdout=self.log,
                                        stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 30
        while not (self._socket("wayland-") and self._socket("sway-ipc.")):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.stop()
                raise RuntimeError(f"sway did not start: {self.output()}")
            time.sleep(0.05)

    def _socket(self, prefix):
        for name in sorted(os.listdir(self.runtime)):
            path = os.path.join(self.runtime, name)
            if name.startswith(prefix) and not name.endswith(".lock") and os.path.exists(path):
                return path
        return None

    def client_env(self):
        """What a client of this compositor needs (it finds the sockets by their full paths)."""
        return {"WAYLAND_DISPLAY": self._socket("wayland-"), "SWAYSOCK": self._socket("sway-ipc."),
                "XDG_RUNTIME_DIR": self.client_runtime, "GDK_BACKEND": "wayland"}

    def output(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def stop(self):
        daemons.end(self.process)
        self.log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def running():
    """The compositor answers on its IPC socket."""
    return subprocess.run(["swaymsg", "-t", "get_version"], capture_output=True).returncode == 0


def views():
    """The windows sway shows, as its tree lists them."""
    tree = json.loads(subprocess.run(["swaymsg", "-r", "-t", "get_tree"], capture_output=True, text=True,
                                     check=True).stdout)
    found, stack = [], [tree]
    while stack:
        node = stack.pop()
        if node.get("type") in ("con", "floating_con") and node.get("pid"):
            found.append(node)
        stack.extend(node.get("nodes", []) + node.get("floating_nodes", []))
    return found


def windows_named(title):
    return [view["id"] for view in views() if view.get("name") == title and view.get("visible")]


def window_geometry(window):
    for view in views():
        if view["id"] == window:
            rect = view["rect"]
            return rect["x"], rect["y"], rect["width"], rect["height"]
    raise AssertionError(f"no window {window}")


def keyboard_window():
    """The window sway hands the keyboard, or None."""
    return next((view["id"] for view in views() if view.get("focused")), None)


def window_title(window):
    return next((view.get("name") for view in views() if view["id"] == window), None)


def activate(window):
    subprocess.run(["swaymsg", f"[con_id={window}] focus"], capture_output=True)


def picture_ppm():
    """The output as a binary PPM."""
    return subprocess.run(["grim", "-t", "ppm", "-"], capture_output=True, check=True).stdout


def screenshot(path):
    subprocess.run(["grim", path], check=True, capture_output=True)


class _Keymap:
    """The default XKB keymap (the US layout), as text for the compositor, and where each keysym
    sits in it."""

    def __init__(self):
        xkb = ctypes.CDLL(ctypes.util.find_library("xkbcommon"))
        xkb.xkb_context_new.restype = ctypes.c_void_p
        xkb.xkb_keymap_new_from_names.restype = ctypes.c_void_p
        xkb.xkb_keymap_new_from_names.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]
        xkb.xkb_keymap_get_as_string.restype = ctypes.c_void_p
        xkb.xkb_keymap_get_as_string.argtypes = [ctypes.c_void_p, ctypes.c_int]
        xkb.xkb_keymap_min_keycode.argtypes = xkb.xkb_keymap_max_keycode.argtypes = [ctypes.c_void_p]
        xkb.xkb_keymap_num_levels_for_key.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint]
        xkb.xkb_keymap_key_get_syms_by_level.argtypes = [
            ctypes.c_void_p, ctypes.c_uint, ctypes.c_uint, ctypes.c_uint,
            ctypes.POINTER(ctypes.POINTER(ctypes.c_uint32))]
        xkb.xkb_keysym_from_name.argtypes = [ctypes.c_char_p, ctypes.c_int]
        xkb.xkb_utf32_to_keysym.argtypes = [ctypes.c_uint32]
        xkb.xkb_keymap_mod_get_index.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        libc = ctypes.CDLL(None)
        libc.free.argtypes = [ctypes.c_void_p]
        self._xkb = xkb
        context = xkb.xkb_context_new(0)
        keymap = xkb.xkb_keymap_new_from_names(context, None, 0)
        if not keymap:
            raise RuntimeError("no XKB keymap")
        text = xkb.xkb_keymap_get_as_string(keymap, 1)  # XKB_KEYMAP_FORMAT_TEXT_V1
        self.text = ctypes.string_at(text) + b"\0"
        libc.free(text)
        self.modifier_bits = {modifier: 1 << xkb.xkb_keymap_mod_get_index(keymap, name.encode())
                              for modifier, (_, name) in _MODIFIERS.items()}
        # Each keysym at its lowest level: level 0 plain, level 1 with Shift.
        self.places = {}
        for keycode in range(xkb.xkb_keymap_min_keycode(keymap), xkb.xkb_keymap_max_keycode(keymap) + 1):
            for level in range(min(2, xkb.xkb_keymap_num_levels_for_key(keymap, keycode, 0))):
                syms = ctypes.POINTER(ctypes.c_uint32)()
                for index in range(xkb.xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level,
                                                                          ctypes.byref(syms))):
                    self.places.setdefault(syms[index], (keycode - 8, level))

    def place(self, name):
        """(evdev key code, shifted) of a keysym named as xdotool names it, or of one character."""
        keysym = self._xkb.xkb_keysym_from_name(name.encode(), 0)
        if not keysym and len(name) == 1:
            keysym = self._xkb.xkb_utf32_to_keysym(ord(name))
        if keysym not in self.places:
            raise ValueError(f"no key types {name!r}")
        code, level = self.places[keysym]
        return code, level == 1


class VirtualInput:
    """One virtual keyboard and one virtual pointer on the compositor's seat, for the whole run,
    as a person's devices stay plugged in. Each request carries the time it is made (the
    monotonic clock in milliseconds, as the kernel stamps a device's events), and every call
    returns once the compositor has handled what it sent."""

    def __init__(self, width, height):
        self.extent = (width, height)
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.socket.connect(os.environ["WAYLAND_DISPLAY"])
        self.buffer = b""
        self.next_id = 2  # 1 is the display
        self.globals = {}
        registry = self._new_id()
        self._send(1, 1, struct.pack("<I", registry))  # wl_display.get_registry
        self.roundtrip()
        seat = self._bind("wl_seat", 1)
        # New ids go up one by one, each in the request that first uses it.
        keyboards = self._bind("zwp_virtual_keyboard_manager_v1", 1)
        self.keyboard = self._new_id()
        self._send(keyboards, 0, struct.pack("<II", seat, self.keyboard))  # create_virtual_keyboard
        pointers = self._bind("zwlr_virtual_pointer_manager_v1", 1)
        self.pointer = self._new_id()
        self._send(pointers, 0, struct.pack("<II", seat, self.pointer))  # create_virtual_pointer
        self.keymap = _Keymap()
        descriptor = os.memfd_create("veltrane-keymap")
        os.write(descriptor, self.keymap.text)
        self._send(self.keyboard, 0, struct.pack("<II", 1, len(self.keymap.text)),  # keymap (xkb v1)
                   descriptor)
        os.close(descriptor)
        self.roundtrip()

    # --- the wire protocol ----------------------------------------------------------------

    def _new_id(self):
        self.next_id += 1
        return self.next_id - 1

    def _send(self, target, opcode, arguments=b"", descriptor=None):
        message = struct.pack("<II", target, (8 + len(arguments)) << 16 | opcode) + arguments
        ancillary = [] if descriptor is None else [
            (socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", [descriptor]))]
        self.socket.sendmsg([message], ancillary)

    @staticmethod
    def _string(text):
        data = text.encode() + b"\0"
        return struct.pack("<I", len(data)) + data + b"\0" * (-len(data) % 4)

    def _bind(self, interface, version):
        if interface not in self.globals:
            raise RuntimeError(f"the compositor offers no {interface}")
        new = self._new_id()
        self._send(2, 0, struct.pack("<I", self.globals[interface]) + self._string(interface)
                   + struct.pack("<II", version, new))  # wl_registry.bind
        return new

    def roundtrip(self):
        """Returns once the compositor has handled every request sent before."""
        callback = self._new_id()
        self._send(1, 0, struct.pack("<I", callback))  # wl_display.sync
        while True:
            while len(self.buffer) < 8:
                data = self.socket.recv(4096)
                if not data:
                    raise RuntimeError("the compositor closed the connection")
                self.buffer += data
            target, word = struct.unpack_from("<II", self.buffer)
            size, opcode = word >> 16, word & 0xFFFF
            if len(self.buffer) < size:
                data = self.socket.recv(4096)
                if not data:
                    raise RuntimeError("the compositor closed the connection")
                self.buffer += data
                continue
            body, self.buffer = self.buffer[8:size], self.buffer[size:]
            if target == 1 and opcode == 0:  # wl_display.error
                _, code, length = struct.unpack_from("<III", body)
                raise RuntimeError(f"Wayland error {code}: {body[12:12 + length - 1].decode()}")
            if target == 2 and opcode == 0:  # wl_registry.global
                name, length = struct.unpack_from("<II", body)
                self.globals[body[8:8 + length - 1].decode()] = name
            if target == callback:
                return

    @staticmethod
    def _now():
        return (time.monotonic_ns() // 1_000_000) & 0xFFFFFFFF

    # --- keys -----------------------------------------------------------------------------

    def _key(self, code, pressed):
        self._send(self.keyboard, 1, struct.pack("<III", self._now(), code, 1 if pressed else 0))

    def _modifiers(self, held):
        """The modifiers now held down: the compositor takes a virtual keyboard's state from the
        client, not from its keys."""
        depressed = 0
        for modifier in held:
            depressed |= self.keymap.modifier_bits[modifier]
        self._send(self.keyboard, 2, struct.pack("<IIII", depressed, 0, 0, 0))

    def key(self, combination):
        """A key with its modifiers, named as xdotool names them ("ctrl+shift+u", "Return")."""
        *modifiers, name = combination.split("+")
        code, shifted = self.keymap.place(name)
        held = [modifier.lower() for modifier in modifiers]
        if shifted and "shift" not in held:
            held.append("shift")
        for number, modifier in enumerate(held):
            self._key(self.keymap.place(_MODIFIERS[modifier][0])[0], True)
            self._modifiers(held[:number + 1])
        self._key(code, True)
        self._key(code, False)
        for number in reversed(range(len(held))):
            self._key(self.keymap.place(_MODIFIERS[held[number]][0])[0], False)
            self._modifiers(held[:number])
        self.roundtrip()

    def type_text(self, text, delay):
        for character in text:
            self.key(character)
            time.sleep(delay)

    # --- the pointer ----------------------------------------------------------------------

    def _frame(self):
        self._send(self.pointer, 4)

    def move(self, x, y):
        width, height = self.extent
        self._send(self.pointer, 1, struct.pack("<IIIII", self._now(), x, y, width, height))
        self._frame()
        self.roundtrip()

    def button(self, pressed, code=BUTTON_LEFT):
        self._send(self.pointer, 2, struct.pack("<III", self._now(), code, 1 if pressed else 0))
        self._frame()
        self.roundtrip()

    def wheel(self, steps):
        """`steps` notches of a wheel, down for positive."""
        for _ in range(steps):
            now = self._now()
            self._send(self.pointer, 5, struct.pack("<I", 0))  # axis_source: wheel
            self._send(self.pointer, 7, struct.pack("<IIii", now, 0, 15 * 256, 1))  # axis_discrete
            self._frame()
            self.roundtrip()
