"""The desktop shell of the real program under a virtual display: a page whose web process dies,
the run ended by a signal, a second launch that starts no WebKit, start-up without a display,
odd command lines handed to a running instance, the web view's context menu and reload keys,
and the names of its windows."""

import os
import signal
import subprocess
import threading
import unittest

import accessible as a11y
import veltrane_e2e as e2e
from test_flows import first_cell

START_TIMEOUT = 90


key = e2e.key


def descendants(pid):
    """Process ids of every descendant of `pid`."""
    found, queue = [], [pid]
    while queue:
        parent = queue.pop()
        result = subprocess.run(["pgrep", "-P", str(parent)], capture_output=True, text=True)
        children = [int(line) for line in result.stdout.split()]
        found += children
        queue += children
    return found


def webkit_processes(pid, names=("WebKitWebProces",)):
    """The descendants of `pid` that are WebKit processes of the given names (the kernel keeps
    15 characters of a name)."""
    processes = []
    for child in descendants(pid):
        try:
            with open(f"/proc/{child}/comm", encoding="utf-8") as handle:
                if handle.read().strip() in names:
                    processes.append(child)
        except OSError:
            pass
    return processes


def web_processes(instance):
    """The web processes of the program's pages (one per open window)."""
    return webkit_processes(instance.process.pid)


def file_written(path):
    """Whether the file has been written since `backdate` set its time."""
    return os.stat(path).st_mtime_ns != 0


def backdate(path):
    os.utime(path, ns=(0, 0))


class ShellDriver(e2e.ProgramFixture):
    """Starts the program in a private home under a window manager, and loses its page."""

    def start(self, *args):
        instance = self.launch(*args)
        instance.wait_for_line(e2e.FRONTEND_READY, START_TIMEOUT)
        self.window = e2e.main_window(20)
        return instance

    def start_with_project(self, name="first.ach"):
        path = self.home.project(name)
        instance = self.start(path)
        e2e.wait_until(lambda: self.home.recent()[:1] == [path], 60, "the opened project")
        return instance, path

    def focus(self, window):
        e2e.wait_for_keyboard(window)

    def kill_page(self, instance, notice=None):
        """Kills the main page's web process; gives the notice that tells the user, once the
        program has seen the page go (a close sent before that still goes to the page). With
        `notice`, the notice of an earlier loss still stands, and no other comes: the program has
        seen the page go once it starts the page again."""
        pages = e2e.wait_until(lambda: web_processes(instance), 20, "the page's web process")
        self.assertEqual(len(pages), 1, "only the main window is open")
        before = e2e.visible_windows()
        os.kill(pages[0], signal.SIGKILL)
        if notice is not None:
            e2e.wait_until(lambda: set(web_processes(instance)) - set(pages), 20,
                           "the page to be started again")
            return notice
        return e2e.wait_until(lambda: sorted(e2e.visible_windows() - before), 20, "the notice")[0]

    def ready_lines(self, instance):
        return instance.stderr_lines().count(e2e.FRONTEND_READY)

    def close_notice(self, notice):
        """Presses the notice's button through the accessibility bus: the window manager need
        not hand a notice that came back to the front the keyboard first."""
        running = [instance for instance in self.instances if instance.process.poll() is None]
        alert = a11y.wait_window(a11y.application(running[0].process.pid), ("alert",))
        a11y.press(alert, "OK")
        e2e.wait_until(lambda: notice not in e2e.visible_windows(), 30, "the notice to close")

    def quit_asking_nothing(self, instance):
        """Quits from the keyboard; a clean document asks no question."""
        self.focus(self.window)
        key("ctrl+q")
        instance.wait_for_line(e2e.EXIT_APP_LINE, 30)
        self.assertEqual(instance.wait(30), 0)

    def save_dialog_after(self, keys, unless=lambda: False):
        """Presses `keys` in the main window; gives the save dialog that opens, or None once
        `unless` holds."""
        self.focus(self.window)
        before = e2e.visible_windows()
        key(keys)
        opened = e2e.wait_until(lambda: unless() or sorted(e2e.visible_windows() - before), 60,
                                "the save dialog or the file to be written")
        return None if opened is True else opened[0]


class ShellTest(ShellDriver, unittest.TestCase):
    # --- a page whose web process dies -------------------------------------------------------

    def test_a_killed_page_comes_back_tells_the_user_and_quits_normally(self):
        instance, _ = self.start_with_project()
        notice = self.kill_page(instance)
        # Handed over while no page is there: the reloaded page's boot opens it.
        other = self.home.project("other.ach")
        self.assertEqual(self.launch(other).wait(30), 0)
        self.assertEqual(e2e.window_name(notice), "Veltrane")
        e2e.screenshot("shell-page-lost-notice.png")
        # The page started again as at launch, and asked for the pending path once more.
        e2e.wait_until(lambda: self.ready_lines(instance) == 2, START_TIMEOUT, "the page to come back")
        e2e.wait_until(lambda: self.home.recent()[:1] == [other], 60, "the file handed over meanwhile")
        self.close_notice(notice)
        # The revived page quits as ever: its document is clean, so no question.
        self.quit_asking_nothing(instance)

    def test_while_no_page_is_alive_every_close_ends_the_program(self):
        closes = {
            "close box": (lambda instance: e2e.request_close(self.window), 0),
            # The notice stands in front with the keyboard: the user clicks the main window first.
            "Ctrl+Q": (lambda instance: (e2e.bring_forward(self.window), key("ctrl+q")), 0),
            "SIGTERM": (lambda instance: instance.process.send_signal(signal.SIGTERM), -signal.SIGTERM),
        }
        for name, (close, code) in closes.items():
            with self.subTest(close=name):
                instance, _ = self.start_with_project(f"{name.replace(' ', '-')}.ach")
                self.kill_page(instance)
                close(instance)
                self.assertEqual(instance.wait(30), code)

    def test_a_page_killed_twice_still_lets_the_close_box_end_the_program(self):
        instance, _ = self.start_with_project()
        notice = self.kill_page(instance)
        e2e.wait_until(lambda: self.ready_lines(instance) == 2, START_TIMEOUT, "the page to come back")
        self.kill_page(instance, notice)
        e2e.request_close(self.window)
        self.assertEqual(instance.wait(30), 0)

    def test_a_killed_page_comes_back_with_its_documents_file_or_untitled(self):
        def moved_to_second_file(instance, first):
            second = self.home.project("second.ach")
            self.assertEqual(self.launch(second).wait(30), 0)
            e2e.wait_until(lambda: self.home.recent()[:2] == [second, first], 60, "the second file")
            return second

        def made_new(instance, first):
            self.focus(self.window)
            key("ctrl+n")
            # Save on an untitled document asks for a place: New has run. The question is
            # cancelled.
            dialog = self.save_dialog_after("ctrl+s")
            self.assertIsNotNone(dialog)
            key("Escape")
            e2e.wait_until(lambda: dialog not in e2e.visible_windows(), 20, "the dialog to close")
            return None

        for name, move_on in (("from a file", moved_to_second_file), ("untitled", made_new)):
            with self.subTest(document=name):
                instance, first = self.start_with_project(f"{name}.ach")
                try:
                    self.check_page_comes_back(instance, first, move_on(instance, first))
                finally:
                    instance.kill()

    def check_page_comes_back(self, instance, first, reopened):
        notice = self.kill_page(instance)
        self.assertEqual(e2e.window_name(notice), "Veltrane")
        e2e.wait_until(lambda: self.ready_lines(instance) == 2, START_TIMEOUT, "the page to come back")
        self.close_notice(notice)
        files = [path for path in (first, reopened) if path]
        for path in files:
            backdate(path)
        # Save writes the file the page came back with, without a question; an untitled page
        # asks where to save.
        dialog = self.save_dialog_after("ctrl+s", unless=lambda: any(file_written(path) for path in files))
        if reopened:
            self.assertIsNone(dialog, "the page came back untitled")
            with open(reopened, "rb") as handle:
                text = handle.read()[2:].decode("utf-16-be")
            self.assertIn("<PROJECT-TITLE>Worked example</PROJECT-TITLE>", text)
        else:
            self.assertIsNotNone(dialog, "the page came back with a file")
        self.assertFalse(file_written(first), "the command line's file was written")

    # --- the run ended by a signal -----------------------------------------------------------

    def test_sigint_or_sigterm_to_the_process_group_ends_the_program_at_once(self):
        # Ctrl+C in a terminal, `timeout`, the end of a session: the page's web process gets the
        # signal too. The program ends as Quit would, asking nothing, and ends by that signal.
        for number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=number.name):
                instance = self.launch(self.home.project(f"{number.name}.ach"), own_group=True)
                instance.wait_for_line(e2e.FRONTEND_READY, START_TIMEOUT)
                e2e.wait_until(lambda: web_processes(instance), 20, "the page's web process")
                self.assert_ended_by(instance, number, lambda: os.killpg(instance.process.pid, number))

    def test_sigterm_ends_the_program_while_the_page_asks_its_discard_question(self):
        instance, _ = self.start_with_project()
        self.focus(self.window)
        key("ctrl+shift+e")  # a new evidence row: the document has unsaved changes
        before = e2e.visible_windows()
        key("ctrl+q")
        e2e.wait_until(lambda: e2e.visible_windows() - before, 20, "the discard question")
        self.assert_ended_by(instance, signal.SIGTERM,
                             lambda: instance.process.send_signal(signal.SIGTERM))
        self.assertNotIn(e2e.EXIT_APP_LINE, instance.stderr_lines())

    def assert_ended_by(self, instance, number, send):
        """Sends the signal; the program ends by it, with no window opening (no notice of a lost
        page, no question) and no page started again."""
        before = e2e.visible_windows()
        opened = set()

        def ended():
            opened.update(e2e.visible_windows() - before)
            return instance.process.poll() is not None

        send()
        e2e.wait_until(ended, 30, f"the program to end on {number.name}")
        self.assertEqual(instance.wait(5), -number)
        self.assertNotIn(e2e.EXIT_APP_LINE, instance.stderr_lines(), "the page was not asked to quit")
        self.assertEqual(opened, set(), "a window opened while the program was ending")
        self.assertEqual(self.ready_lines(instance), 1, "the page was started again")

    # --- a second launch ---------------------------------------------------------------------

    def test_a_second_launch_hands_over_without_starting_webkit(self):
        first, _ = self.start_with_project()
        # The running instance is held still: the second launch waits in its hand-over, and
        # what it started before is there to be seen.
        monitor = subprocess.Popen(["dbus-monitor", "--session", f"type='method_call',destination='{e2e.APP_ID}'"],
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        lines = []
        reader = threading.Thread(target=lambda: lines.extend(monitor.stdout), daemon=True)
        reader.start()
        try:
            # It is a monitor once the bus has taken its name away again.
            e2e.wait_until(lambda: any("member=NameLost" in line for line in lines), 20, "the bus monitor")
            os.kill(first.process.pid, signal.SIGSTOP)
            try:
                handed = self.home.project("handed.ach")
                second = self.launch(handed)
                e2e.wait_until(lambda: any(line.startswith("method call") for line in lines), 60,
                               "the second launch to call the running instance")
                self.assertEqual(webkit_processes(second.process.pid, ("WebKitWebProces", "WebKitNetworkP")),
                                 [])
            finally:
                os.kill(first.process.pid, signal.SIGCONT)
            self.assertEqual(second.wait(30), 0)
            e2e.wait_until(lambda: self.home.recent()[:1] == [handed], 60, "the handed-over file")
        finally:
            monitor.kill()
            monitor.wait()

    # --- start-up without a display ----------------------------------------------------------

    def test_without_a_display_the_start_fails_with_101_and_one_line(self):
        for name, display in (("no DISPLAY", None), ("a display that cannot be opened", ":4711")):
            with self.subTest(display=name):
                env = dict(self.home.env)
                env.pop("DISPLAY", None)
                if display:
                    env["DISPLAY"] = display
                result = subprocess.run([e2e.executable(), self.home.project("x.ach")], env=env,
                                        capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 101, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("building the application failed: "), lines)

    def test_without_a_display_a_second_launch_still_hands_its_file_over(self):
        self.start_with_project()
        handed = self.home.project("handed.ach")
        second = self.launch(handed, extra_env={"DISPLAY": ":4711"})
        self.assertEqual(second.wait(30), 0)
        e2e.wait_until(lambda: self.home.recent()[:1] == [handed], 60, "the handed-over file")

    # --- command lines that look like toolkit options ----------------------------------------

    def test_a_second_launch_with_toolkit_options_hands_everything_over_and_ends_with_0(self):
        self.start_with_project()
        cases = [
            ["--gapplication-service"],
            ["--display=:5", "-h"],
            ["--help", "--gtk-debug=all", "--gapplication-app-id=org.example.Other"],
            ["--gapplication-service", "--display=:5", "-h", "--help", "{file}"],
            ["--", "{file}", "--help"],
        ]
        for number, arguments in enumerate(cases):
            with self.subTest(arguments=arguments):
                path = self.home.project(f"odd-{number}.ach")
                second = self.launch(*[path if a == "{file}" else a for a in arguments])
                self.assertEqual(second.wait(10), 0, second.stderr_lines())
                if "{file}" in arguments:
                    e2e.wait_until(lambda: self.home.recent()[:1] == [path], 60, "the handed-over file")
        self.assertEqual(len(e2e.x_windows_named("Veltrane")), 1)

    def test_a_first_launch_takes_no_option_of_the_toolkit(self):
        path = self.home.project("first.ach")
        instance = self.start("--help", "-h", "--gapplication-service", "--display=:5", path)
        e2e.wait_until(lambda: self.home.recent()[:1] == [path], 60, "the opened project")
        self.focus(self.window)
        key("ctrl+q")
        self.assertEqual(instance.wait(30), 0)

    # --- context menu and reload keys --------------------------------------------------------

    def test_no_context_menu_item_or_key_reloads_the_page_and_its_document(self):
        instance, _ = self.start_with_project()
        self.focus(self.window)
        key("ctrl+shift+e")  # a new evidence row: the document has unsaved changes
        corner = e2e.wait_until(first_cell, 30, "the first rating cell")
        before = e2e.visible_windows()

        def editing_menu():
            """The row's name field keeps its editing items: a right click there opens them."""
            subprocess.run(["xdotool", "mousemove", str(corner[0] - 60), str(corner[1] + 8), "click", "3"],
                           check=True)
            e2e.wait_until(lambda: e2e.visible_windows() - before, 10, "the name field's editing menu")
            key("Escape")
            e2e.wait_until(lambda: not e2e.visible_windows() - before, 10, "the menu to close")

        editing_menu()
        # Anywhere else there is nothing to offer: no Back, Forward, Stop or Reload. The page
        # takes its clicks in order, so once the field's menu has come after such a click, that
        # click opened nothing (a menu of its own would have taken the second click).
        left = e2e.window_geometry(self.window)[0]
        for place, x in (("the row's label", left + 30), ("a rating cell", corner[0] + 20)):
            subprocess.run(["xdotool", "mousemove", str(x), str(corner[1] + 8), "click", "3"], check=True)
            e2e.screenshot(f"shell-context-menu-{place.split()[-1]}.png")
            editing_menu()
        # The reload keys, then two that move the focus: once the page has drawn that, it has
        # taken the reload keys too. One Tab may show nothing: from the name field under the
        # pointer, which keeps its hover border, it reaches the cell that is drawn selected.
        e2e.page_keys("Escape", "F5", "ctrl+shift+r", "shift+F5", "Tab", "Tab")
        # The document is still the edited one: quitting asks about the unsaved changes.
        self.focus(self.window)
        before = e2e.visible_windows()
        key("ctrl+q")
        question = e2e.wait_until(lambda: sorted(e2e.visible_windows() - before), 20, "the discard question")[0]
        self.focus(question)
        key("shift+Tab", "Return")  # Discard
        instance.wait_for_line(e2e.EXIT_APP_LINE, 30)
        self.assertEqual(instance.wait(30), 0)
        self.assertEqual(self.ready_lines(instance), 1)


if __name__ == "__main__":
    e2e.main()
