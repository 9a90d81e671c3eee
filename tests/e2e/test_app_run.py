"""The real program under a virtual display: start-up, single instance, close requests, exit."""

import os
import subprocess
import time
import unittest

import veltrane_e2e as e2e


class AppRunTest(e2e.ProgramFixture, unittest.TestCase):
    window_manager_from_start = False

    def start_with_project(self, name="first.ach"):
        path = self.home.project(name)
        instance = self.launch(path)
        instance.wait_for_line(e2e.FRONTEND_READY)
        # The page asked for the pending path and opened it: it lands in the recent list.
        e2e.wait_until(lambda: self.home.recent()[:1] == [path], 30, "the opened project")
        return instance, path

    def test_start_opens_the_command_line_project_and_shows_the_main_window(self):
        instance, _ = self.start_with_project()
        windows = e2e.wait_until(lambda: e2e.x_windows_named("Veltrane"), 10, "the main window")
        self.assertEqual(len(windows), 1)
        # The page paints some time after it has opened the file: a blank window compresses to
        # a few kilobytes, the matrix to many more.
        e2e.wait_until(lambda: os.path.getsize(e2e.screenshot("main-window.png")) > 10_000, 30,
                       "the page to paint the opened matrix")
        self.assertEqual(instance.stderr_lines().count(e2e.FRONTEND_READY), 1)

    def test_second_launch_hands_its_file_to_the_running_instance(self):
        first, first_path = self.start_with_project()
        second_path = self.home.project("second.ach")
        # A relative name is completed with the second launch's working directory.
        second = self.launch("notes.txt", os.path.basename(second_path), cwd=self.home.work)
        self.assertEqual(second.wait(30), 0)
        e2e.wait_until(lambda: self.home.recent()[:2] == [second_path, first_path], 30,
                       "the handed-over project to be opened by the first instance")
        self.assertEqual(len(e2e.x_windows_named("Veltrane")), 1)
        self.assertIsNone(first.process.poll())
        self.assertNotIn(e2e.FRONTEND_READY, second.stderr_lines())

    def test_close_request_of_the_main_window_reaches_the_page(self):
        self.window_manager = e2e.WindowManager()
        instance, _ = self.start_with_project()
        window = e2e.main_window()
        e2e.request_close(window)
        # The window is refused its close; the page hears "close-requested" and, its document
        # being clean, quits through exit_app. A close that went through would end the run
        # without that line.
        instance.wait_for_line(e2e.EXIT_APP_LINE)
        self.assertEqual(instance.wait(30), 0)

    def test_quit_from_the_menu_accelerator_ends_the_run_through_exit_app(self):
        self.window_manager = e2e.WindowManager()
        instance, _ = self.start_with_project()
        window = e2e.main_window()
        e2e.wait_for_keyboard(window)
        subprocess.run(["xdotool", "key", "ctrl+q"], check=True)
        instance.wait_for_line(e2e.EXIT_APP_LINE)
        self.assertEqual(instance.wait(30), 0)
        self.assertEqual(instance.stderr_lines().count(e2e.EXIT_APP_LINE), 1)

    def test_failed_context_creation_ends_with_101(self):
        instance = self.launch(extra_env={"VELTRANE_TEST_FAIL_CONTEXT": "1"})
        self.assertEqual(instance.wait(30), 101)
        self.assertIn("the generated context failed during its creation", instance.stderr_lines())
        self.assertEqual(e2e.x_windows_named("Veltrane"), [])

    def test_without_a_session_bus_the_program_runs_alone(self):
        path = self.home.project("alone.ach")
        instance = self.launch(path, extra_env={"DBUS_SESSION_BUS_ADDRESS": "unix:path=/nonexistent"})
        instance.wait_for_line(e2e.FRONTEND_READY)
        e2e.wait_until(lambda: self.home.recent()[:1] == [path], 30, "the opened project")


if __name__ == "__main__":
    e2e.main()
