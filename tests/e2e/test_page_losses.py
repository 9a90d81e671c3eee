"""A main page that loses its web process again and again, as a file that itself brings the page
down makes it do: the page comes back with its file once, then untitled, under one notice at a
time, and the program goes on working."""

import unittest

import veltrane_e2e as e2e
from test_shell import START_TIMEOUT, ShellDriver, backdate, file_written, key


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

        # The page is untitled and working: Save asks for a place, Quit asks nothing.
        backdate(path)
        dialog = self.save_dialog_after("ctrl+s", unless=lambda: file_written(path))
        self.assertIsNotNone(dialog, "the page came back with the file")
        key("Escape")
        e2e.wait_until(lambda: dialog not in e2e.visible_windows(), 20, "the dialog to close")
        self.quit_asking_nothing(instance)
        self.assertFalse(file_written(path))
        self.assertEqual(self.ready_lines(instance), 6)


if __name__ == "__main__":
    e2e.main()
