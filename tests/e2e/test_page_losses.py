"""A main page that loses its web process again and again, as a file that itself brings the page
down makes it do: the page comes back with its file once, then untitled, under one notice at a
time, and the program goes on working. A reload that dies while it still draws the file it came
back with, however long that drawing takes, comes back untitled; one that has shown its file a
while comes back with it."""

import os
import signal
import time
import unittest

import veltrane_e2e as e2e
from test_page_layout import write_matrix
from test_shell import START_TIMEOUT, ShellDriver, backdate, file_written, key, web_processes

# How long a reload has to show the file it came back with before a further loss brings it back.
TRIAL_SECONDS = 10


def check_untitled(test, instance, path, failure):
    """The page is untitled and working: Save asks for a place, and Quit then asks nothing."""
    backdate(path)
    dialog = test.save_dialog_after("ctrl+s", unless=lambda: file_written(path))
    test.assertIsNotNone(dialog, failure)
    key("Escape")
    e2e.wait_until(lambda: dialog not in e2e.visible_windows(), 20, "the dialog to close")
    test.quit_asking_nothing(instance)
    test.assertFalse(file_written(path))


class RepeatedLossTest(ShellDriver, unittest.TestCase):
    def test_a_page_lost_again_soon_after_it_came_back_comes_back_untitled_under_one_notice(self):
        def once_it_showed_the_file(instance):
            # The reload keeps the file it loaded and puts it in the recent list again.
            e2e.wait_until(lambda: file_written(self.home.settings_file), START_TIMEOUT,
                           "the page to show its file again")

        def as_soon_as_it_came_back(instance):
            pass

        for name, wait in (("once it showed the file", once_it_showed_the_file),
                           ("as soon as it came back", as_soon_as_it_came_back)):
            with self.subTest(lost_again=name):
                instance, path = self.start_with_project(f"{name.replace(' ', '-')}.ach")
                try:
                    self.check_repeated_losses(instance, path, wait)
                finally:
                    instance.kill()

    def check_repeated_losses(self, instance, path, lost_again):
        standing = e2e.visible_windows()
        backdate(self.home.settings_file)
        notice = self.kill_page(instance)
        e2e.wait_until(lambda: self.ready_lines(instance) == 2, START_TIMEOUT, "the page to come back")
        lost_again(instance)
        self.kill_page(instance, notice)
        # Killed each time just after it came back: 4 losses, 5 boots.
        for boots in (3, 4):
            e2e.wait_until(lambda: self.ready_lines(instance) == boots, START_TIMEOUT,
                           "the page to come back")
            self.kill_page(instance, notice)
        e2e.wait_until(lambda: self.ready_lines(instance) == 5, START_TIMEOUT, "the page to come back")
        e2e.hold_still()
        self.assertEqual(e2e.visible_windows() - standing, {notice}, "one notice stands")
        self.assertEqual(e2e.window_name(notice), "Veltrane")
        e2e.screenshot("page-losses-one-notice.png")
        self.close_notice(notice)
        self.assertEqual(e2e.visible_windows(), standing, "no notice stood under it")

        # A loss after the notice was closed tells the user again, and the page stays untitled.
        self.close_notice(self.kill_page(instance))
        e2e.wait_until(lambda: self.ready_lines(instance) == 6, START_TIMEOUT, "the page to come back")

        check_untitled(self, instance, path, "the page came back with the file")
        self.assertEqual(self.ready_lines(instance), 6)


class LossWhileDrawingTest(ShellDriver, unittest.TestCase):
    def test_a_reload_killed_while_it_still_draws_its_file_comes_back_untitled(self):
        # The page draws 5,000 rows seconds after it has put their file in its recent list.
        path = write_matrix(os.path.join(self.home.work, "large.ach"), 5000, 8)
        instance = self.start(path)
        e2e.wait_until(lambda: self.home.recent()[:1] == [path], 60, "the opened project")
        reload, notice = self.lose_page_until_the_reload_keeps_its_file(instance)
        # Stopped before it has drawn the file, the reload stays undrawn past the trial.
        os.kill(reload, signal.SIGSTOP)
        time.sleep(TRIAL_SECONDS + 2)
        os.kill(reload, signal.SIGKILL)
        e2e.wait_until(lambda: self.ready_lines(instance) == 3, START_TIMEOUT, "the page to come back")
        self.close_notice(notice)
        check_untitled(self, instance, path, "the page came back with the file it was still drawing")

    def test_a_reload_killed_once_it_has_shown_its_file_a_while_comes_back_with_it(self):
        instance, path = self.start_with_project("shown.ach")
        _, notice = self.lose_page_until_the_reload_keeps_its_file(instance)
        e2e.hold_still(what="the reload to draw its file")
        time.sleep(TRIAL_SECONDS + 2)
        self.kill_page(instance, notice)
        e2e.wait_until(lambda: self.ready_lines(instance) == 3, START_TIMEOUT, "the page to come back")
        self.close_notice(notice)
        # Save writes the file the page came back with, without a question.
        backdate(path)
        dialog = self.save_dialog_after("ctrl+s", unless=lambda: file_written(path))
        self.assertIsNone(dialog, "the page came back untitled")
        self.quit_asking_nothing(instance)

    def lose_page_until_the_reload_keeps_its_file(self, instance):
        """Kills the page; gives the reload's web process as soon as the reload has put its file in
        the recent list again (it draws the file only after that), and the notice of the loss."""
        backdate(self.home.settings_file)
        pages = e2e.wait_until(lambda: web_processes(instance), 20, "the page's web process")
        self.assertEqual(len(pages), 1, "only the main window is open")
        before = e2e.visible_windows()
        os.kill(pages[0], signal.SIGKILL)
        reload = e2e.wait_until(lambda: set(web_processes(instance)) - set(pages), 20,
                                "the page to be started again")
        e2e.wait_until(lambda: file_written(self.home.settings_file), START_TIMEOUT,
                       "the reload to keep its file")
        notice = e2e.wait_until(lambda: sorted(e2e.visible_windows() - before), 20, "the notice")[0]
        return reload.pop(), notice


if __name__ == "__main__":
    e2e.main()
