"""Keys and clicks made while the page is busy take effect in the order the analyst made them, in
the real program: the page's web process is paused (SIGSTOP) while the keys and a click queue, as a
slow render holds it, and then goes on. The results are read from the file that Ctrl+S writes.

The keys go through GTK's own input method here, and through IBus, fcitx5 and XIM in
test_input_order_ibus.py, _fcitx5.py and _xim.py, whose asynchronous answers hold each key a
while longer.

Each case starts the program afresh on the worked example (five evidence rows, three hypotheses),
with E1 under H1 selected. The rows and controls are found on the screen from the first rating
cell (by its colour); the steps before the pause wait for the page's answer, as a person who looks
at the screen does, and the steps during the pause are sent at once.
"""

import contextlib
import os
import signal
import subprocess
import sys
import time

import accessible as a11y
import input_methods
import test_field_commit as commit
import test_flows as flows
import veltrane_e2e as e2e
from test_native_theme import web_processes

ROW_PITCH = 31  # the fixed height of an evidence row
CELL_PITCH = 79  # the width of a hypothesis column, 80 px as the example stores it

NAMES = ["Troops moved to border", "All leave cancelled, one regiment", "Leader publicly denies intent",
         "No forward fuel stockpiles seen", "Reservists called up"]
MATRIX = "Border build-up"
# The file's ratings of each row, one per hypothesis.
RATINGS = [["C C", "C C", "C"], ["C C", "C", "C"], ["N", "C", "C"], ["I I", "C", "C"], ["C C", "C", "I"]]


# Credibility and flag of each row, as the file has them.
CREDIBILITY = ["HIGH", "MEDIUM", "LOW", "HIGH", "MEDIUM"]
FLAGS = ["0", "0", "0", "1", "0"]


def changed(values, row, value):
    values = list(values)
    values[row] = value
    return values


def with_name(row, text):
    return changed(NAMES, row, text)


def rated(*changes):
    """The example's ratings with (row, hypothesis, value) changed."""
    ratings = [list(row) for row in RATINGS]
    for row, hypothesis, value in changes:
        ratings[row][hypothesis] = value
    return [",".join(row) for row in ratings]


# Each case: the steps before the pause, the steps during it, and what the saved file holds:
# the evidence names of each matrix ("names", or "matrices" as (name, evidence names) pairs) and
# the ratings ("values", in the file's words).
# Steps: ("name", row) clicks at the end of the row's name; ("remove", row) its remove button;
# ("cell", row, hypothesis) a rating cell; ("matrix name",), ("duplicate",) and ("add evidence",) the
# toolbar's; ("word", row) double-clicks the first word of the row's name; ("flag", row) the
# row's flag button; ("keys", ...) presses keys; ("text", text) types text; ("press", step) holds
# the button down where the step would click, and ("release",) lets it go; ("show scores",) leaves
# Enter Evidence mode, which the sort needs. A case may also check the rows' "credibility" and
# "flags".
CASES = {
    "text, then keys after the click in the clicked field": (
        [("name", 1)],
        [("text", "xyz"), ("name", 3), ("text", "Q")],
        {"names": [NAMES[0], NAMES[1] + "xyz", NAMES[2], NAMES[3] + "Q", NAMES[4]]}),
    "Backspace and Delete, and their Ctrl forms": (
        [("name", 1)],
        [("text", "abc"), ("keys", "BackSpace", "ctrl+BackSpace", "Home", "Delete", "ctrl+Delete"),
         ("name", 3), ("text", "Q")],
        {"names": [NAMES[0], " leave cancelled, one ", NAMES[2], NAMES[3] + "Q", NAMES[4]]}),
    "arrows, Home and End with Ctrl and Shift": (
        [("name", 1)],
        [("text", "abc"), ("keys", "Left", "Left"), ("text", "X"), ("keys", "ctrl+Left"), ("text", "W"),
         ("keys", "Home", "shift+Right", "shift+Right", "shift+Right"), ("text", "V"),
         ("keys", "ctrl+End", "shift+Left"), ("text", "U"), ("name", 3), ("text", "Q")],
        {"names": [NAMES[0], "V leave cancelled, one WregimentaXbU", NAMES[2], NAMES[3] + "Q",
                   NAMES[4]]}),
    "Tab and Shift+Tab: the keys after them go where they moved the focus": (
        [("name", 0)],
        [("text", "abc"), ("keys", "Tab", "2", "shift+Tab", "End"), ("text", "d"), ("name", 2), ("text", "Q")],
        {"names": [NAMES[0] + "abcd", NAMES[1], NAMES[2] + "Q", NAMES[3], NAMES[4]],
         "values": rated((0, 0, "I"))}),
    "Enter commits the name and typing goes on": (
        [("name", 1)],
        [("text", "abc"), ("keys", "Return"), ("text", "d"), ("name", 3), ("text", "Q")],
        {"names": [NAMES[0], NAMES[1] + "abcd", NAMES[2], NAMES[3] + "Q", NAMES[4]]}),
    "Escape closes the rating panel onto its cell, where a digit rates": (
        [("cell", 1, 1)],
        [("keys", "Escape", "3"), ("name", 3), ("text", "Q")],
        {"names": [NAMES[0], NAMES[1], NAMES[2], NAMES[3] + "Q", NAMES[4]], "values": rated((1, 1, "N"))}),
    "a character composed in the input method (Ctrl+Shift+U and its code)": (
        [("name", 1)],
        [("keys", "ctrl+shift+u", "e", "9", "space"), ("name", 3), ("text", "Q")],
        {"names": [NAMES[0], NAMES[1] + "\u00e9", NAMES[2], NAMES[3] + "Q", NAMES[4]]}),
    # A dead key starts a compose sequence that takes every key until it ends, the shell's own
    # marker too: a click drops it, as a click in a text field of the toolkit does, and a
    # shortcut after it still takes effect. (The dead key comes before the pause: xdotool maps it
    # to a key for the moment it types it, and the window manager, busy with the new map, holds
    # a click made right after it.)
    "a dead key pending at a click on another name": (
        [("name", 1), ("text", "ab"), ("keys", "dead_acute")],
        [("name", 3), ("keys", "e"), ("text", "Q")],
        {"names": [NAMES[0], NAMES[1] + "ab", NAMES[2], NAMES[3] + "eQ", NAMES[4]]}),
    "a dead key pending at Ctrl+S": (
        [("name", 1)],
        [("text", "ab"), ("keys", "dead_acute", "ctrl+s")],
        {"names": with_name(1, NAMES[1] + "ab")}),
    "keys in a rating cell: digits, N, arrows, Enter": (
        [],
        [("keys", "2", "Right", "4", "Down", "n", "Return", "5"), ("name", 3), ("text", "Q")],
        {"names": [NAMES[0], NAMES[1], NAMES[2], NAMES[3] + "Q", NAMES[4]],
         "values": rated((0, 0, "I"), (0, 1, "C"), (1, 1, "C C"))}),
    "a row added by the Evidence button, whose name the keys after the click replace": (
        [("name", 1)],
        [("text", "xyz"), ("add evidence",), ("text", "Q")],
        {"names": [NAMES[0], NAMES[1] + "xyz", NAMES[2], NAMES[3], NAMES[4], "Q"]}),
    "a sort chosen from the keyboard between the keys and the click": (
        [("show scores",), ("name", 0)],
        # Back from E1's name: two stops per hypothesis head, then the colours, the decisive and
        # ranking buttons and the sort drop-down, where "d" picks Diagnosticity: E4, E5, E3, E1, E2.
        [("text", "xyz"), ("keys", *["shift+Tab"] * 10), ("text", "d"), ("name", 4), ("text", "Q")],
        {"names": [NAMES[0] + "xyz", NAMES[1] + "Q", NAMES[2], NAMES[3], NAMES[4]]}),
    "the removal of another row": (
        [("name", 1)],
        [("text", "xyz"), ("remove", 0)],
        {"names": [NAMES[1] + "xyz", NAMES[2], NAMES[3], NAMES[4]]}),
    "a new matrix, switched to by Duplicate, whose name the keys after the click replace": (
        [("name", 1)],
        [("text", "xyz"), ("duplicate",), ("text", "Q")],
        {"matrices": [(MATRIX, with_name(1, NAMES[1] + "xyz")), ("Q", with_name(1, NAMES[1] + "xyz"))]}),
    "the matrix name clicked and edited at its end": (
        [("name", 1)],
        [("text", "xyz"), ("matrix name",), ("keys", "End"), ("text", " EDITED")],
        {"matrices": [(MATRIX + " EDITED", with_name(1, NAMES[1] + "xyz"))]}),
    # The two presses of a double-click select a word; held together with a third they select the
    # whole name.
    "a double-click on a word after keys typed in another row selects that word": (
        [("name", 0)],
        [("text", "xyz"), ("word", 1), ("text", "Q")],
        {"names": [NAMES[0] + "xyz", "Q leave cancelled, one regiment", NAMES[2], NAMES[3], NAMES[4]]}),
    # fcitx5 hands GTK back each key it lets pass with the time the key was made; End pressed
    # again, after a click, must still come after that click.
    "End after a click inside a name, again after each of two more clicks": (
        [("name", 1)],
        [("into", 2), ("keys", "End"), ("text", "xyz"), ("into", 3), ("keys", "End"), ("text", "Q"),
         ("into", 0), ("keys", "End"), ("text", "W")],
        {"names": [NAMES[0] + "W", NAMES[1], NAMES[2] + "xyz", NAMES[3] + "Q", NAMES[4]]}),
    # A choice in a drop-down draws the page anew; the click after it meets the new controls.
    "a grade picked from the keyboard, then the row's flag clicked": (
        [("name", 1)],
        [("keys", "Tab", "h"), ("flag", 1)],
        {"names": NAMES, "credibility": changed(CREDIBILITY, 1, "HIGH"), "flags": changed(FLAGS, 1, "1")}),
    "a grade picked from the keyboard, then the Evidence button clicked": (
        [("name", 2)],
        [("keys", "Tab", "h"), ("add evidence",), ("text", "Q")],
        {"names": NAMES + ["Q"], "credibility": changed(CREDIBILITY, 2, "HIGH") + ["MEDIUM"]}),
}


class KeysAgainstClicks:
    """Mixed in ahead of InputOrderTest: the tests and CASES where a key's way through an input
    method's own process and back changes its order against the clicks: keys after a click in
    the clicked field, a key pressed again after a click, keys and a menu shortcut made at once
    on an idle page, and keys the input method holds. The classes for fcitx5 and XIM run these
    (and fcitx5's Hangul rows of its own); the rest ask nothing of the input method that the IBus class's run of the whole table
    does not."""

    tests = ("test_keys_and_a_click_queued_in_a_busy_page_take_effect_as_made",
             "test_keys_and_clicks_made_at_once_on_an_idle_page_take_effect_as_made",
             "test_keys_typed_while_the_input_method_is_stopped_keep_their_place")
    cases = ("text, then keys after the click in the clicked field",
             "End after a click inside a name, again after each of two more clicks")


# Cases that only one input method has: IBus takes Ctrl+Shift+U for its own Unicode picker, a
# window of its own, where GTK's composes the character in the field; GTK's compose sequences are
# its own.
ONLY_UNDER = {"a character composed in the input method (Ctrl+Shift+U and its code)": input_methods.GTK_OWN,
              "a dead key pending at a click on another name": input_methods.GTK_OWN,
              "a dead key pending at Ctrl+S": input_methods.GTK_OWN}


def caught_up(*pids):
    """Each process has read all that reached it (none of its sockets holds unread bytes) and its
    main thread sleeps: every key and click sent so far has reached GTK, and what GTK handed the
    paused page waits on its way there. The input method's processes, when keys go through them,
    are among `pids`: a key they still hold has not reached GTK's widgets yet."""
    listing = subprocess.run(["ss", "-x", "-p", "-n"], capture_output=True, text=True, check=True).stdout
    for pid in pids:
        if any(int(line.split()[2]) for line in listing.splitlines() if f"pid={pid}," in line):
            return False
        with open(f"/proc/{pid}/stat", encoding="utf-8") as handle:
            if handle.read().rsplit(")", 1)[1].split()[0] != "S":
                return False
    return True


# Steps made at once on a page that is not paused, Ctrl+S among them, as CASES has them.
IDLE_CASES = {
    "a click, End and text, then a click on another row and Ctrl+S": (
        [],
        [("name", 1), ("keys", "End"), ("text", "xyz"), ("name", 3), ("keys", "ctrl+s")],
        {"names": with_name(1, NAMES[1] + "xyz")}),
}

# Text typed, the input method stopped, and keys and a click made while it is: they take effect
# in that order once it goes on, however long it was stopped.
STOPPED_CASE = ([("name", 1), ("text", "ab")], [("text", "cd"), ("name", 3), ("text", "Q")],
                {"names": [NAMES[0], NAMES[1] + "abcd", NAMES[2], NAMES[3] + "Q", NAMES[4]]})
STOPPED_FOR = {"a moment": 0.6, "seconds": 3.0}

# Hangul keys (2-set layout: "gks" composes one syllable, "rnr" another); Return ends the last
# one. The engine keeps the syllable under way open in the field until a key or a click ends it:
# a click on another field ends it in the field it was typed in, as a text field of the toolkit
# does, and the keys after the click compose in the clicked field.
HANGUL_CASES = {
    "syllables after a click inside a name and End, at the name's end": (
        [("name", 1)], [("into", 3), ("keys", "End", "g", "k", "s", "r", "n", "r", "Return")],
        {"names": with_name(3, NAMES[3] + "\ud55c\uad6d")}),
    # End with no syllable open is a key the engine does not compose: it hands it back as a key of
    # its own, and the syllable and click after it wait only for that.
    "End after a click inside a name, again after each of three more clicks, a syllable after each": (
        [("name", 1)],
        [("into", 2), ("keys", "End", "g", "k", "s"), ("into", 3), ("keys", "End", "r", "n", "r"),
         ("into", 0), ("keys", "End", "g", "k", "s"), ("into", 4), ("keys", "End", "r", "n", "r", "Return")],
        {"names": [NAMES[0] + "\ud55c", NAMES[1], NAMES[2] + "\ud55c", NAMES[3] + "\uad6d",
                   NAMES[4] + "\uad6d"]}),
    "a syllable still open at a click on another name, and one typed after the click": (
        [("name", 1)], [("keys", "g", "k", "s"), ("name", 3), ("keys", "r", "n", "r", "Return")],
        {"names": [NAMES[0], NAMES[1] + "\ud55c", NAMES[2], NAMES[3] + "\uad6d", NAMES[4]]}),
}

# Hangul typed while the input method is stopped, with a syllable left open before the stop:
# the syllables compose as on an idle machine, and the click ends the one under way in the field
# it was typed in.
HANGUL_STOPPED_CASE = ([("name", 1), ("keys", "g", "k", "s")],
                       [("keys", "r", "n", "r"), ("name", 3), ("keys", "g", "k", "s", "Return")],
                       {"names": [NAMES[0], NAMES[1] + "\ud55c\uad6d", NAMES[2], NAMES[3] + "\ud55c", NAMES[4]]})

# Ctrl+S saves the text typed before it, and not the keys typed after it.
SAVE_CASE = ([("name", 1)], [("text", "abc"), ("keys", "ctrl+s"), ("text", "def")])


def long_example(path, extra):
    """The worked example with `extra` more rows after its own, named "Row 6" on: taller than the
    window, so the page scrolls. Gives the names of all its rows."""
    text = flows.example_text()
    added = [f"Row {number}" for number in range(6, 6 + extra)]
    row = ("<EVIDENCE><NUMBER>{0}</NUMBER><CODE>E{0}</CODE><NAME>Row {0}</NAME><DATE></DATE><TIME></TIME>"
           "<LINK></LINK><NOTES></NOTES><TYPE>OBSERVATION</TYPE><CREDIBILITY>MEDIUM</CREDIBILITY>"
           "<RELEVANCE>MEDIUM</RELEVANCE><FLAG>0</FLAG><VALUES>C,C,C</VALUES></EVIDENCE>")
    rows = "".join(row.format(number) for number in range(6, 6 + extra))
    text = text.replace("<LAST-INDEX>5</LAST-INDEX>", f"<LAST-INDEX>{5 + extra}</LAST-INDEX>")
    text = text.replace("<VELTRANE>", rows + "<VELTRANE>", 1)
    with open(path, "wb") as handle:
        handle.write(b"\xfe\xff" + text.encode("utf-16-be"))
    return NAMES + added


def evidence_field(root, tag):
    return [evidence.findtext(tag) for evidence in root.iter("EVIDENCE")]


# A matrix whose drawing takes seconds, and when the click comes after a choice in it.
LONG_MATRIX_ROWS = 5000
WHILE_IT_DRAWS = 1.0


# How many times a case that needs a race is made afresh before the test gives up: the input
# of a loss case must come after the page's web process has died and before the program starts
# the page again, a moment that a busy machine now and then lets pass first.
RACE_TRIES = 5


def ended(pid):
    """The process has ended, reaped or not: its connections are closed, which is how the
    program learns that its page is lost."""
    try:
        with open(f"/proc/{pid}/stat", encoding="utf-8") as handle:
            return handle.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


class InputOrderTest(commit.ExampleTest):
    input_method = input_methods.GTK_OWN
    # The tests run, and the CASES their table plays: all of them unless named here.
    tests = None
    cases = None
    hangul_cases = None
    # The tests whose daemon runs its Hangul engine from the start.
    hangul_tests = ("test_hangul_syllables_land_in_the_field_they_were_typed_in",)

    def setUp(self):
        if self.tests is not None and self._testMethodName not in self.tests:
            self.skipTest(f"{self.input_method} handles this input as the other input methods do")
        super().setUp()
        self.daemon = None
        # The Hangul test's daemon runs its engine from the start: an XIM server started after
        # another on the same display is not the one the programs find.
        hangul = self._testMethodName in self.hangul_tests
        if hangul and self.input_method != input_methods.GTK_OWN:
            self.use_daemon(input_methods.start_hangul(self.input_method))
        else:
            self.use_daemon(input_methods.start(self.input_method))

    def tearDown(self):
        try:
            super().tearDown()
        finally:
            self.use_daemon(None)

    def use_daemon(self, daemon):
        """Types the programs started from now on through the daemon's input method (GTK's own
        for None); the daemon used so far stops."""
        if self.daemon:
            self.daemon.stop()
        self.daemon = daemon
        if daemon:
            daemon.use_in(self.home)

    def start_case(self, name, path=None):
        self.path = path or self.home.project(name)
        self.start_with(self.path)
        self.saved = self.read_bytes(self.path)
        self.click_first_cell()
        e2e.page_keys("Escape")
        self.check_input_method()
        self.corner = flows.first_cell()
        self.park_pointer()

    def check_input_method(self):
        """The keys so far went through the input method the test names."""
        pid = self.instance.process.pid
        if self.daemon:
            self.daemon.check_in_use(self, pid)
        else:
            self.assertEqual(input_methods.loaded_input_modules(pid), set(),
                             "the program loaded an input method module")

    def input_processes(self):
        """The processes every key passes through: the program and the input method's own."""
        return [self.instance.process.pid] + (self.daemon.processes() if self.daemon else [])

    def point(self, step):
        x, y = self.corner
        kind = step[0]
        if kind == "name":
            return x - 30, y + 14 + ROW_PITCH * step[1]
        if kind == "remove":
            return x + 489, y + 14 + ROW_PITCH * step[1]
        if kind == "flag":
            return x + 448, y + 14 + ROW_PITCH * step[1]
        if kind in ("word", "into"):
            return x - 775, y + 14 + ROW_PITCH * step[1]
        if kind == "cell":
            return x + 37 + CELL_PITCH * step[2], y + 14 + ROW_PITCH * step[1]
        if kind == "matrix name":
            return x - 494, y - 171
        if kind == "duplicate":
            return x - 443, y - 171
        if kind == "add evidence":
            return x - 314, y - 171
        raise ValueError(kind)

    def run_step(self, step, watched):
        """One step; `watched` waits for the page's answer after it, as a person does."""
        kind = step[0]
        if kind == "show scores":
            # Projects open in Enter Evidence mode; leaving it asks first, "Keep rating" focused.
            e2e.page_keys("ctrl+e")
            e2e.page_keys("shift+Tab", "Return")
            self.corner = flows.first_cell()
        elif kind == "keys":
            (e2e.page_keys if watched else e2e.key)(*step[1:])
        elif kind == "text":
            (e2e.page_type if watched else e2e.type_text)(step[1])
        elif kind == "press":
            e2e.press_at(*self.point(step[1]))
        elif kind == "release":
            e2e.release()
        elif kind == "wheel down":
            e2e.wheel_down(step[1])
        elif watched:
            commit.human_click(*self.point(step))
        else:
            # Well inside the toolkit's double-click time, as a person's two presses are.
            e2e.click_at(*self.point(step), presses=2 if kind == "word" else 1, gap_ms=80)

    def at_once(self, steps):
        """Keys, text, clicks and releases made by one run of xdotool: no process starts between
        them, for the cases whose steps must all come within a moment."""
        if e2e.WAYLAND:
            # The compositor's virtual keyboard and pointer are one client for the whole run: no
            # process starts between the steps there either.
            for step in steps:
                self.run_step(step, watched=False)
            return
        words = []
        for step in steps:
            kind = step[0]
            if kind == "keys":
                words += ["key", "--clearmodifiers", *step[1:]]
            elif kind == "text":
                words += ["key", "--delay", "40", *step[1]]  # type would take all words after it
            elif kind == "release":
                words += ["mouseup", "1"]
            else:
                x, y = self.point(step)
                words += ["mousemove", str(x), str(y), "click", "1"]
        subprocess.run(["xdotool", *words], check=True)

    @contextlib.contextmanager
    def page_paused(self):
        paused = web_processes(self.instance.process.pid)
        self.assertTrue(paused, "no web process")
        for pid in paused:
            os.kill(pid, signal.SIGSTOP)
        try:
            yield
        finally:
            for pid in paused:
                os.kill(pid, signal.SIGCONT)

    def play(self, name, before, during, path=None, paused=True):
        """The steps `before` as a person who watches the screen makes them, then those `during`
        at once, while the page is paused (or, not `paused`, while it answers as they come)."""
        self.start_case(name, path)
        for step in before:
            self.run_step(step, watched=True)
        picture = e2e.Picture()
        with self.page_paused() if paused else contextlib.nullcontext():
            for step in during:
                self.run_step(step, watched=False)
            # The page goes on only once everything has queued, so the race is there every run.
            self.wait_caught_up()
        e2e.settle(picture, what="the page's answer to the queued keys and click")

    def wait_caught_up(self, timeout=30):
        pids = self.input_processes()
        e2e.wait_until(lambda: caught_up(*pids) and caught_up(*pids), timeout, "the program to take the input")

    def saved_file(self):
        e2e.wait_until(lambda: self.read_bytes(self.path) != self.saved, 30, "the saved file")
        _, root = flows.read_project_file(self.path)
        return root

    def finish(self):
        self.instance.kill()

    def test_keys_and_a_click_queued_in_a_busy_page_take_effect_as_made(self):
        for number, (case, (before, during, expected)) in enumerate(CASES.items()):
            if ONLY_UNDER.get(case, self.input_method) != self.input_method:
                continue
            if self.cases is not None and case not in self.cases:
                continue
            with self.subTest(case):
                self.play_and_check(f"case-{number}", before, during, expected)

    def play_and_check(self, name, before, during, expected, paused=True):
        """Plays the case (see `play`) on a project of the name, saves it with Ctrl+S unless its
        steps did, and checks the saved file."""
        try:
            self.play(f"{name}.ach", before, during, paused=paused)
            if ("keys", "ctrl+s") not in during:
                flows.key("ctrl+s")
            root = self.saved_file()
            e2e.screenshot(f"input-order-{name}.png")
            self.check_saved(root, expected)
        finally:
            self.finish()

    def check_saved(self, root, expected):
        """The saved file holds what `expected` says (see CASES)."""
        if "names" in expected:
            self.assertEqual(commit.names(root, "EVIDENCE"), expected["names"])
        if "values" in expected:
            self.assertEqual(flows.values_of(root), expected["values"])
        if "credibility" in expected:
            self.assertEqual(evidence_field(root, "CREDIBILITY"), expected["credibility"])
        if "flags" in expected:
            self.assertEqual(evidence_field(root, "FLAG"), expected["flags"])
        if "matrices" in expected:
            matrices = [(matrix.findtext("NAME"), commit.names(matrix, "EVIDENCE"))
                        for matrix in root.iter("MATRIX")]
            self.assertEqual(matrices, expected["matrices"])

    def test_keys_and_clicks_made_at_once_on_an_idle_page_take_effect_as_made(self):
        # Under XIM each key makes a round trip through the X server's input method while the
        # clicks come straight from the X server.
        for number, (case, (before, during, expected)) in enumerate(IDLE_CASES.items()):
            with self.subTest(case):
                self.play_and_check(f"idle-{number}", before, during, expected, paused=False)

    def test_keys_typed_while_the_input_method_is_stopped_keep_their_place(self):
        # The input method's daemon holds the keys typed while it is stopped, as a busy one does;
        # a click made meanwhile waits behind them, however long they take.
        if not self.daemon:
            self.skipTest("GTK's own input method has no process of its own")
        for case, stopped in STOPPED_FOR.items():
            with self.subTest(case):
                self.play_stopped_until_the_race_happens(STOPPED_CASE, "stopped", stopped)

    def test_hangul_typed_while_the_input_method_is_stopped_composes_its_syllables(self):
        # The shell asks the stopped daemon, behind the keys it holds, whether it has done with
        # them: the question must leave the syllable the engine composes open.
        if self.input_method != input_methods.IBUS:
            self.skipTest("the Hangul engine is IBus's")
        self.use_daemon(input_methods.IBusDaemon(input_methods.HANGUL_ENGINE, input_methods.HANGUL_SETTINGS))
        self.play_stopped_until_the_race_happens(HANGUL_STOPPED_CASE, "hangul-stopped", STOPPED_FOR["a moment"])

    def play_stopped_until_the_race_happens(self, case, name, seconds):
        self.until_the_race_happens(
            lambda attempt: self.play_stopped(f"{name}-{seconds}-{attempt}.ach", case, seconds),
            "the input took longer than the input method was to be stopped")

    def play_stopped(self, name, case, seconds):
        """The case, (steps before, steps made at once while the input method is stopped for
        `seconds`, expected): False when its input took longer than the stop."""
        before, during, expected = case
        self.start_case(name)
        for step in before:
            self.run_step(step, watched=True)
        picture = e2e.Picture()
        pid = self.instance.process.pid
        with self.input_method_stopped(seconds) as until:
            self.at_once(during)
            while not (caught_up(pid) and caught_up(pid)):
                if time.monotonic() > until:
                    return False
        e2e.settle(picture, what="the page's answer to the held keys and click")
        flows.key("ctrl+s")
        root = self.saved_file()
        e2e.screenshot(f"input-order-{name}.png")
        self.check_saved(root, expected)
        return True

    @contextlib.contextmanager
    def input_method_stopped(self, seconds):
        """The input method's processes stopped (SIGSTOP) for `seconds` from the start of the
        block, or to its end should that come later; gives the time the stop is to end."""
        stopped = self.daemon.processes()
        until = time.monotonic() + seconds
        for pid in stopped:
            os.kill(pid, signal.SIGSTOP)
        try:
            yield until
            time.sleep(max(0.0, until - time.monotonic()))
        finally:
            for pid in stopped:
                os.kill(pid, signal.SIGCONT)

    def test_hangul_syllables_land_in_the_field_they_were_typed_in(self):
        # The Hangul engine composes each syllable in the field and hands it on once the next
        # one starts or a key ends it: keys of its own that must stay behind the click and End.
        # The click on another name comes while a syllable is still open, and waits: the keys
        # after it are held behind it, and none of them for good.
        if not self.daemon:
            self.skipTest("GTK's own input method has no Hangul engine")
        for number, (case, (before, during, expected)) in enumerate(HANGUL_CASES.items()):
            if self.hangul_cases is not None and case not in self.hangul_cases:
                continue
            for page, paused in (("the page paused", True), ("the page idle", False)):
                with self.subTest(case, page=page):
                    self.play_and_check(f"hangul-{number}-{paused}", before, during, expected, paused=paused)

    def test_a_wheel_turn_after_a_held_click_lets_the_click_land_on_the_row_it_aimed_at(self):
        path = self.home.project("long.ach")
        names = long_example(path, 40)
        # The click waits behind the keys before it; the wheel turn, three rows' worth and more,
        # must wait behind the click, or the click lands on a row that moved under the pointer.
        # (Whether the page then scrolls is WebKit's: a wheel turn taken while the web process
        # was stopped is now and then lost, whatever its order.)
        self.play("long.ach", [("name", 0)], [("text", "xyz"), ("name", 3), ("wheel down", 3), ("text", "Q")],
                  path)
        e2e.screenshot("input-order-wheel.png")
        flows.key("ctrl+s")
        expected = changed(changed(names, 0, NAMES[0] + "xyz"), 3, NAMES[3] + "Q")
        self.assertEqual(commit.names(self.saved_file(), "EVIDENCE"), expected)

    def test_a_double_click_on_a_word_after_keys_typed_in_another_row_of_a_long_matrix_selects_it(self):
        # The press that leaves the typed row commits its name, and the page draws every row
        # anew before it takes the second press.
        path = self.home.project("long-word.ach")
        names = long_example(path, LONG_MATRIX_ROWS - len(NAMES))
        self.play("long-word.ach", [("name", 2)], [("text", "k"), ("word", 3), ("text", "X")], path)
        e2e.screenshot("input-order-long-word.png")
        flows.key("ctrl+s")
        expected = changed(changed(names, 2, NAMES[2] + "k"), 3, "X forward fuel stockpiles seen")
        self.assertEqual(commit.names(self.saved_file(), "EVIDENCE"), expected)

    def test_a_click_after_a_grade_picked_while_a_long_matrix_draws_takes_effect(self):
        # A choice draws all the rows anew, and again once the scores it asks for come back:
        # seconds for this many. The click comes while the first drawing runs, and its press
        # now and then reaches the page together with the scores.
        cases = {"the row's flag": (1, ("flag", 1)), "the Evidence button": (2, ("add evidence",))}
        for number, (case, (row, click)) in enumerate(cases.items()):
            with self.subTest(case):
                try:
                    path = self.home.project(f"grade-{number}.ach")
                    names = long_example(path, LONG_MATRIX_ROWS - len(NAMES))
                    self.start_case(f"grade-{number}.ach", path)
                    self.run_step(("name", row), watched=True)
                    self.run_step(("keys", "Tab", "h"), watched=False)
                    time.sleep(WHILE_IT_DRAWS)
                    self.run_step(click, watched=False)
                    e2e.hold_still(timeout=60, what="the page to draw the choice and the click")
                    e2e.screenshot(f"input-order-grade-{number}.png")
                    flows.key("ctrl+s")
                    root = self.saved_file()
                    credibility = evidence_field(root, "CREDIBILITY")
                    self.assertEqual(credibility[row], "HIGH")
                    if click[0] == "flag":
                        self.assertEqual(evidence_field(root, "FLAG")[:len(FLAGS)], changed(FLAGS, row, "1"))
                    else:
                        self.assertEqual(len(credibility), len(names) + 1, "no row was added")
                finally:
                    self.finish()

    def test_input_right_after_a_page_loss_is_dropped_and_the_page_back_takes_input(self):
        # Each case: what is done as the page dies, and in the moment after.
        cases = {"a key and a click": ([], [("keys", "x"), ("name", 2)]),
                 "a key and Ctrl+S": ([], [("keys", "x"), ("keys", "ctrl+s")]),
                 "a press on a row's name, released after": ([("press", ("name", 2))], [("release",)]),
                 "a press on the toolbar's Evidence button, released after":
                     ([("press", ("add evidence",))], [("release",)])}
        for number, (case, (dying, during)) in enumerate(cases.items()):
            with self.subTest(case):
                self.until_the_race_happens(
                    lambda attempt: self.play_loss(f"loss-{number}-{attempt}.ach", dying, during),
                    "the page was started again before the input came")

    def until_the_race_happens(self, attempt, missed):
        """Makes the case, `attempt(number)`, which gives False when the race it needs did not
        happen (`missed` says how), each time on a program of its own, until it happens: up to
        RACE_TRIES times."""
        for number in range(RACE_TRIES):
            try:
                if attempt(number):
                    return
            finally:
                self.finish()
            print(f"{self.id()}: {missed} in try {number + 1}; making the case again",
                  file=sys.stderr, flush=True)
        self.fail(f"the case did not happen in {RACE_TRIES} tries: each time {missed}")

    def play_loss(self, name, dying, during):
        """The loss case: False when the page came back before its input."""
        self.start_case(name)
        self.run_step(("name", 1), watched=True)
        for step in dying:
            self.run_step(step, watched=False)
        if not self.lose_page(during):
            return False
        # The page came back with the file as it was last saved: what was typed into the page
        # lost is gone with it, and the page takes keys, clicks and menu shortcuts as ever.
        self.run_step(("name", 3), watched=True)
        self.run_step(("text", "Q"), watched=True)
        flows.key("ctrl+s")
        e2e.screenshot(f"input-order-after-{name}.png")
        self.assertEqual(commit.names(self.saved_file(), "EVIDENCE"), with_name(3, NAMES[3] + "Q"))
        return True

    def lose_page(self, during):
        """Kills the page's web process, makes the steps at once, before the program starts the
        page again, and waits until the page is back with its file, its notice closed. False
        when the page was started again before the steps came: the case did not happen."""
        pages = web_processes(self.instance.process.pid)
        self.assertEqual(len(pages), 1, "one page")
        os.kill(pages[0], signal.SIGKILL)
        while not ended(pages[0]):
            pass
        # At once, as a person's key and click: IBus, which holds the key for its round trip,
        # lets the click reach the view first.
        self.at_once(during)
        if set(web_processes(self.instance.process.pid)) - set(pages):
            return False
        e2e.wait_until(lambda: self.instance.stderr_lines().count(e2e.FRONTEND_READY) == 2,
                       flows.START_TIMEOUT, "the page to come back")
        a11y.press(a11y.wait_window(self.app, ("alert",)), "OK")
        e2e.wait_for_keyboard(self.window)
        self.corner = e2e.wait_until(flows.first_cell, 30,
                                     "the page to draw its file again")
        e2e.hold_still(what="the page back")
        self.corner = flows.first_cell()
        self.park_pointer()
        # The file's own bytes, should the lost Ctrl+S have written them anew.
        self.saved = self.read_bytes(self.path)
        return True

    def test_ctrl_s_saves_the_text_typed_before_it_and_not_after_it(self):
        before, during = SAVE_CASE
        self.play("save.ach", before, during)
        self.assertEqual(commit.names(self.saved_file(), "EVIDENCE"), with_name(1, NAMES[1] + "abc"))
        self.saved = self.read_bytes(self.path)
        flows.key("ctrl+s")
        self.assertEqual(commit.names(self.saved_file(), "EVIDENCE"), with_name(1, NAMES[1] + "abcdef"))


if __name__ == "__main__":
    e2e.main()
