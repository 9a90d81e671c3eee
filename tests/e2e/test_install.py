"""The install step: the program installed into a fresh prefix is known to the desktop.

The build tree of the executable under test is installed with `cmake --install` into a
temporary prefix. With that prefix on XDG_DATA_DIRS and its MIME and desktop databases updated,
the desktop finds the file types, the program that opens them and its icon; `gio open` starts
the program with a file, and a second `gio open` hands another file to the running instance.
"""

import glob
import gzip
import os
import shutil
import subprocess
import tempfile
import unittest

import veltrane_e2e as e2e

DESKTOP_ID = "org.veltrane.Veltrane.desktop"
ACH_TYPE = "application/x-ach+xml"
ACHZ_TYPE = "application/x-achz"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256)


def build_tree():
    """The CMake build tree that holds the executable under test."""
    folder = os.path.dirname(os.path.abspath(e2e.executable()))
    while not os.path.exists(os.path.join(folder, "CMakeCache.txt")):
        parent = os.path.dirname(folder)
        if parent == folder:
            raise unittest.SkipTest("the executable is not inside a CMake build tree")
        folder = parent
    return folder


def run(*command, env=None):
    return subprocess.run(command, capture_output=True, text=True, env=env, timeout=120)


def content_type(path, env):
    result = run("gio", "info", "--attributes=standard::content-type", path, env=env)
    for line in result.stdout.splitlines():
        if "standard::content-type:" in line:
            return line.split(":", 3)[-1].strip()
    return None


def window_class(window):
    """The class part of the window's WM_CLASS, as the X server holds it."""
    result = run("xprop", "-id", str(window), "WM_CLASS")
    # WM_CLASS(STRING) = "<instance>", "<class>"
    return result.stdout.rsplit('"', 2)[-2]


class InstallTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = tempfile.mkdtemp(prefix="veltrane-prefix-")
        cls.installed = run("cmake", "--install", build_tree(), "--prefix", cls.prefix)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def setUp(self):
        self.assertEqual(self.installed.returncode, 0, self.installed.stderr)
        self.share = os.path.join(self.prefix, "share")
        self.home = e2e.Home()
        self.env = dict(self.home.env, XDG_DATA_DIRS=f"{self.share}:/usr/share")
        self.env.pop("XDG_CURRENT_DESKTOP", None)

    def tearDown(self):
        self.home.remove()

    def entry_path(self):
        return os.path.join(self.share, "applications", DESKTOP_ID)

    def entry(self):
        with open(self.entry_path(), encoding="utf-8") as handle:
            return dict(line.rstrip("\n").split("=", 1) for line in handle if "=" in line)

    def update_databases(self):
        for command in (("update-mime-database", os.path.join(self.share, "mime")),
                        ("update-desktop-database", os.path.join(self.share, "applications"))):
            result = run(*command, env=self.env)
            self.assertEqual(result.returncode, 0, f"{command}: {result.stderr}")

    def test_the_prefix_holds_the_program_its_entry_icons_and_file_types(self):
        executable = os.path.join(self.prefix, "bin", "veltrane")
        self.assertTrue(os.access(executable, os.X_OK))
        validated = run("desktop-file-validate", self.entry_path())
        self.assertEqual((validated.returncode, validated.stdout + validated.stderr), (0, ""))
        lines = self.entry()
        self.assertEqual(lines["Name"], "Veltrane")
        self.assertEqual(lines["Exec"], f'"{executable}" %F')
        self.assertEqual(lines["Icon"], "org.veltrane.Veltrane")
        self.assertEqual(lines["MimeType"], f"{ACH_TYPE};{ACHZ_TYPE};")
        self.assertIn("Office", lines["Categories"].split(";"))

        icons = os.path.join(self.share, "icons", "hicolor")
        self.assertTrue(os.path.exists(os.path.join(icons, "scalable", "apps", "org.veltrane.Veltrane.svg")))
        for size in ICON_SIZES:
            png = os.path.join(icons, f"{size}x{size}", "apps", "org.veltrane.Veltrane.png")
            identified = run("identify", "-format", "%w %h %[channels]", png)
            self.assertEqual(identified.returncode, 0, identified.stderr)
            width, height, channels = identified.stdout.split(" ", 2)
            self.assertEqual((int(width), int(height)), (size, size), png)
            self.assertIn("a", channels, f"{png} has no transparent corners")
        self.assertTrue(os.path.exists(os.path.join(self.share, "mime", "packages", "org.veltrane.Veltrane.xml")))

    def test_the_desktop_knows_both_file_types_and_the_program_that_opens_them(self):
        self.update_databases()
        work = self.home.work
        plain = self.home.project("case.ach")
        upper = self.home.project("CASE.ACH")
        packed = os.path.join(work, "case.achz")
        with open(plain, "rb") as source, gzip.open(packed, "wb") as target:
            target.write(source.read())
        # No extension: the type comes from the root element of the XML.
        sniffed = os.path.join(work, "matrices")
        with open(sniffed, "w", encoding="utf-8") as handle:
            handle.write('<?xml version="1.0" encoding="UTF-8"?>\n<ACH-MATRICES></ACH-MATRICES>\n')
        # The classic files are UTF-16.
        classic = self.home.project("classic")
        other_xml = os.path.join(work, "other")
        with open(other_xml, "w", encoding="utf-8") as handle:
            handle.write('<?xml version="1.0" encoding="UTF-8"?>\n<NOTES></NOTES>\n')
        cases = [(plain, ACH_TYPE), (upper, ACH_TYPE), (packed, ACHZ_TYPE), (sniffed, ACH_TYPE),
                 (classic, ACH_TYPE)]
        for path, expected in cases:
            with self.subTest(path=os.path.basename(path)):
                self.assertEqual(content_type(path, self.env), expected)
        self.assertNotEqual(content_type(other_xml, self.env), ACH_TYPE)

        for mime_type in (ACH_TYPE, ACHZ_TYPE):
            with self.subTest(mime_type=mime_type):
                default = run("gio", "mime", mime_type, env=self.env)
                first_line = default.stdout.splitlines()[0] if default.stdout else ""
                self.assertTrue(first_line.startswith("Default application for")
                                and first_line.endswith(f": {DESKTOP_ID}"), default.stdout)
                queried = run("xdg-mime", "query", "default", mime_type, env=self.env)
                self.assertEqual(queried.stdout.strip(), DESKTOP_ID)

    def test_gio_open_starts_the_program_with_the_file_and_hands_a_second_file_over(self):
        self.update_databases()
        window_manager = e2e.WindowManager()
        first = self.home.project("first.ach")
        second = os.path.join(self.home.work, "second.achz")
        with open(first, "rb") as source, gzip.open(second, "wb") as target:
            target.write(source.read())
        # `gio open` ends once the program is started; the program keeps its standard error.
        opener = subprocess.Popen(["gio", "open", first], env=self.env, cwd=self.home.work,
                                  stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE, text=True, errors="replace")
        program = None
        try:
            e2e.wait_until(lambda: self.home.recent()[:1] == [first], 90, "the first file to open")
            program = self.installed_instances()
            self.assertEqual(len(program), 1, "one instance of the installed program runs")

            handed = run("gio", "open", second, env=self.env)
            self.assertEqual(handed.returncode, 0, handed.stderr)
            e2e.wait_until(lambda: self.home.recent()[:1] == [second], 60, "the second file to open")
            self.assertEqual(self.home.recent()[:2], [second, first])
            self.assertEqual(self.installed_instances(), program, "the running instance opened it")

            window = e2e.main_window()
            # The desktop matches the window to its entry by the window's class.
            self.assertEqual(self.entry()["StartupWMClass"], window_class(window))
            e2e.request_close(window)
            e2e.wait_until(lambda: not self.installed_instances(), 30, "the program to end")
            stderr = opener.communicate(timeout=30)[1]
            self.assertIn(e2e.FRONTEND_READY, stderr.splitlines())
        finally:
            for pid in self.installed_instances():
                os.kill(pid, 9)
            if opener.poll() is None:
                opener.kill()
            opener.wait()
            window_manager.stop()

    def installed_instances(self):
        """Process ids of the installed executable that this test started."""
        executable = os.path.realpath(os.path.join(self.prefix, "bin", "veltrane"))
        pids = []
        for exe in glob.glob("/proc/[0-9]*/exe"):
            try:
                if os.path.realpath(exe) == executable:
                    pids.append(int(exe.split("/")[2]))
            except OSError:
                continue
        return sorted(pids)


class MakeRunTest(unittest.TestCase):
    """`make run ARGS=...` hands the program the path as one argument, whatever it holds."""

    def test_args_reach_the_program_as_one_path(self):
        folder = tempfile.mkdtemp(prefix="veltrane-make-")
        self.addCleanup(shutil.rmtree, folder, ignore_errors=True)
        shutil.copy(os.path.join(os.path.dirname(__file__), "..", "..", "Makefile"), folder)
        # A stand-in for the built program that prints each argument it gets on a line.
        program = os.path.join(folder, "build-release", "app", "native", "veltrane")
        os.makedirs(os.path.dirname(program))
        with open(program, "w", encoding="utf-8") as handle:
            handle.write('#!/bin/sh\nfor a in "$@"; do printf "%s\\n" "$a"; done\n')
        os.chmod(program, 0o755)
        cases = [
            ("/home/ana/My cases/case.ach", ["/home/ana/My cases/case.ach"]),
            ("/tmp/odd $HOME `x` 'q' \"d\"; $(y).achz", ["/tmp/odd $HOME `x` 'q' \"d\"; $(y).achz"]),
            ("", []),
        ]
        for args, expected in cases:
            with self.subTest(args=args):
                # The build step is taken as done: only the start is tried.
                result = subprocess.run(["make", "-s", "-o", "build-release", "run", f"ARGS={args}"],
                                        cwd=folder, capture_output=True, text=True, timeout=60)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stdout.splitlines(), expected)


if __name__ == "__main__":
    e2e.main()
