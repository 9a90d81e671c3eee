"""The file flows of the real program, driven as a person does: keys and clicks into the page,
the menus, the desktop's file dialogs and their names through the accessibility bus, and the
results read from the files it writes.

Every test works on the worked example's matrix (three hypotheses, five evidence rows), whose
first rating cell is found on the screen by its colour and clicked.
"""

import gzip
import json
import math
import os
import shutil
import signal
import subprocess
import unittest
import xml.etree.ElementTree as ElementTree

import accessible as a11y
import veltrane_e2e as e2e
from test_dialogs import DIALOG_ROLES

START_TIMEOUT = 90
# The fill of a "very expected" cell in the light theme's default colour scheme. The first
# rating cell of every matrix these tests click holds that answer.
VERY_EXPECTED_FILL = bytes((0x54, 0x27, 0x88))

EXAMPLE_VALUES = ["C C,C C,C", "C C,C,C", "N,C,C", "I I,C,C", "C C,C,I"]

OPEN = ("File", "Open…")
SAVE_AS = ("File", "Save As…")
QUIT = ("File", "Quit Veltrane")


key = e2e.key
type_text = e2e.type_text


def active_window():
    result = subprocess.run(["xdotool", "getactivewindow"], capture_output=True, text=True)
    return int(result.stdout) if result.stdout.strip() else None


# The legend's swatch of a rating is this wide, border and all; a rating cell, in the narrowest
# column the page draws, is far wider.
SWATCH_WIDTH = 12


def top_left_of(colour, wider_than=0):
    """Screen position of the top left corner of the topmost area of the colour, or None: an area
    more than `wider_than` pixels wide. The area's own top rows may be covered (a focus ring), so
    its left edge is sought a few rows further down as well."""
    picture = e2e.Picture()
    width, pixels = picture.width, picture.pixels
    row_bytes = width * 3
    run = colour * (wider_than + 1)

    def first_in(start, end):
        offset = pixels.find(run, start, end)
        # Each pixel's three bytes, within one row of the picture.
        while offset >= 0 and ((offset - start) % 3 or (offset // 3) % width + wider_than >= width):
            offset = pixels.find(run, offset + 1, end)
        return None if offset < 0 else (offset - start) // 3

    found = first_in(0, len(pixels))
    if found is None:
        return None
    top = found // width  # a pixel index in the whole image
    edges = [first_in(row * row_bytes, (row + 1) * row_bytes) for row in range(top, top + 12)]
    return min(edge for edge in edges if edge is not None), top


def first_cell():
    """Screen position of the top left corner of E1 under H1, which every matrix these tests
    click rates "very expected", or None while it is not drawn. WebKit now and then shows a
    page whose matrix area is still blank, the legend under it drawn already: the legend's
    swatch of that rating is not the cell."""
    return top_left_of(VERY_EXPECTED_FILL, wider_than=SWATCH_WIDTH)


def page_dimmed(window):
    """A dialog of the page is open: its backdrop dims the page down to the window's foot."""
    x, y, _, height = e2e.window_geometry(window)
    return max(e2e.Picture().at(x + 20, y + height - 3)) < 200


def scores_shown():
    """The score rows stand under the matrix with their numbers in: below the rating cells of
    the column of the topmost "very expected" cell, the first plain white band (a score cell)
    holds dark text."""
    corner = first_cell()
    if corner is None:
        return False
    picture = e2e.Picture()
    strip = range(corner[0] + 2, corner[0] + 42)
    for row in range(corner[1], picture.height):
        if all(picture.at(x, row) == (255, 255, 255) for x in strip):
            return any(sum(picture.at(x, text_row)) < 300 for text_row in range(row, min(row + 24, picture.height))
                       for x in strip)
    return False


def read_project_file(path):
    """The saved bytes as the program writes them: gzip for .achz, UTF-16 big-endian with a BOM."""
    with open(path, "rb") as handle:
        data = handle.read()
    if path.endswith(".achz"):
        assert data[:2] == b"\x1f\x8b", f"{path} is not gzip-compressed"
        data = gzip.decompress(data)
    assert data[:2] == b"\xfe\xff", f"{path} does not begin with a big-endian byte-order mark"
    text = data[2:].decode("utf-16-be")
    return text, ElementTree.fromstring(data)


def values_of(root):
    return [evidence.findtext("VALUES") for evidence in root.iter("EVIDENCE")]


def example_text():
    with open(os.path.join(os.path.dirname(__file__), "data", "example.ach"), "rb") as handle:
        return handle.read().decode("utf-16")


# The error bar's fill in the light theme.
ERROR_BAR_FILL = bytes((0xFD, 0xE8, 0xE9))


# Scores computed here from the ratings, independently of the program: deciban of each
# answer's likelihood, times the row factor of its credibility and relevance.
LIKELIHOOD = {"I I": 0.05, "I": 0.25, "N": 0.5, "C": 0.75, "C C": 0.95}
LEVEL = {"LOW": 0, "MEDIUM": 1, "HIGH": 2}


def expected_scores(root):
    rows = list(root.iter("EVIDENCE"))
    count = len(list(root.iter("HYPOTHESIS")))
    weight = [0.0] * count
    legacy = [0] * count
    for row in rows:
        factor = 2 ** ((LEVEL[row.findtext("CREDIBILITY")] + LEVEL[row.findtext("RELEVANCE")] - 2) / 2)
        for column, token in enumerate(row.findtext("VALUES").split(",")):
            if token == "NA":
                continue
            weight[column] += 10 * math.log10(LIKELIHOOD[token]) * factor
            legacy[column] -= {"I I": 2, "I": 1}.get(token, 0)
    lead = max(weight)
    return [one_decimal_db(value - lead) for value in weight], [str(value) for value in legacy]


def one_decimal_db(value):
    tenths = math.floor(abs(value) * 10 + 0.5)
    sign = "-" if value < 0 else ""
    return f"{sign}{tenths // 10}.{tenths % 10} dB"


class FlowTest(e2e.ProgramFixture, unittest.TestCase):
    # --- driving the program -------------------------------------------------------------

    def start(self, *args):
        self.instance = self.launch(*args)
        self.instance.wait_for_line(e2e.FRONTEND_READY, START_TIMEOUT)
        self.window = e2e.main_window(20)
        self.app = a11y.application(self.instance.process.pid)
        # The page paints some time after it is ready: a blank window compresses to a few
        # kilobytes, the matrix to many more.
        e2e.wait_until(lambda: os.path.getsize(e2e.screenshot("flows-start.png")) > 10_000, 60,
                       "the page to paint")
        self.focus(self.window)

    def start_with(self, path):
        self.start(path)
        e2e.wait_until(lambda: self.home.recent()[:1] == [path], 60, "the handed-over project")

    def focus(self, window):
        e2e.wait_for_keyboard(window)

    def click_first_cell(self):
        """Clicks E1 under H1, found on screen by its fill (the top left cell of that colour), and
        waits until the rating panel that the click opens is drawn: the web view hands the page
        clicks and keys in queues of their own, so a key sent at once could overtake the click."""
        try:
            # The matrix is painted a moment after its file is opened.
            corner = e2e.wait_until(first_cell, 30, "the matrix's first cell")
        except AssertionError:
            e2e.screenshot("flows-no-first-cell.png")
            raise
        closed = self.rating_panel_area()
        e2e.click_at(corner[0] + 20, corner[1] + 8)
        e2e.wait_until(lambda: self.rating_panel_area() != closed, 30, "the rating panel")

    def rating_panel_area(self):
        """The pixels where the rating panel's notes field stands, at the window's bottom right
        corner, while the panel is open."""
        x, y, width, height = e2e.window_geometry(self.window)
        picture = e2e.Picture()
        return b"".join(picture.pixels[((y + row) * picture.width + x + width - 200) * 3:
                                       ((y + row) * picture.width + x + width - 40) * 3]
                        for row in range(height - 90, height - 30, 5))

    def open_native_dialog(self, menu):
        """Chooses the menu entry; gives the dialog that opens, as the accessibility bus shows it."""
        before = a11y.windows(self.app, DIALOG_ROLES)
        a11y.choose_menu(self.app, *menu)
        return a11y.wait_window(self.app, DIALOG_ROLES, other_than=before)

    def answer_dialog(self, dialog, button):
        """Presses the dialog's button and waits until the dialog has closed."""
        a11y.press(dialog, button)
        a11y.wait_gone(dialog)

    def choose_recent(self, index):
        """File > Open Recent, and its entry at `index`."""
        a11y.open_menu(self.app, "File", "Open Recent")
        a11y.choose_shown(a11y.menu_entries(self.app, "File", "Open Recent")[index])

    def export(self, menu, path):
        before = os.path.getmtime(path) if os.path.exists(path) else None
        dialog = self.open_native_dialog(menu)
        self.answer_dialog(dialog, "Save")  # the offered name, in the offered folder
        e2e.wait_until(lambda: os.path.exists(path) and os.path.getmtime(path) != before, 30,
                       f"the export {path}")
        with open(path, "rb") as handle:
            return handle.read()

    def export_csv(self, path):
        return self.export(("File", "Export CSV…"), path)

    def export_html(self, path):
        return self.export(("File", "Export HTML…"), path)

    @staticmethod
    def read_bytes(path):
        with open(path, "rb") as handle:
            return handle.read()

    def quit_clean(self):
        a11y.choose_menu(self.app, *QUIT)
        self.instance.wait_for_line(e2e.EXIT_APP_LINE, 30)
        self.assertEqual(self.instance.wait(30), 0)

    def show_scores(self):
        """Leaves Enter Evidence mode; the page asks first, with "Keep rating" focused."""
        a11y.choose_menu(self.app, "Matrix", "Enter Evidence mode")
        e2e.wait_until(lambda: page_dimmed(self.window), 30, "the question before the scores")
        self.focus(self.window)
        key("shift+Tab", "Return")
        e2e.wait_until(scores_shown, 30, "the scores")

    # --- the flows -----------------------------------------------------------------------

    def test_boot_opens_the_handed_over_file_and_save_writes_the_ratings_back_to_it(self):
        # A UTF-8 file: the program reads it and writes its own form, UTF-16 with a BOM.
        path = os.path.join(self.home.work, "handed over.ach")
        text = example_text().replace('encoding="UTF-16"', 'encoding="UTF-8"').replace(
            "Worked example", "Boot fixture")
        with open(path, "w", encoding="utf-8") as handle:
            handle.write(text)
        self.start_with(path)
        self.click_first_cell()
        e2e.page_keys("3")
        key("ctrl+s")
        e2e.wait_until(lambda: self.read_bytes(path)[:2] == b"\xfe\xff", 30, "the saved file")
        _, root = read_project_file(path)
        self.assertEqual(root.findtext("PROJECT-TITLE"), "Boot fixture")
        self.assertEqual(values_of(root), ["N,C C,C"] + EXAMPLE_VALUES[1:])
        self.assertEqual(self.home.recent()[:1], [path])
        self.assertEqual(sorted(os.listdir(self.home.work)), ["handed over.ach"], "no temporary file left")
        self.quit_clean()  # saved: no question before leaving

    def test_worked_example_rated_from_the_keyboard_saved_as_and_reopened_from_open_recent(self):
        self.start()
        # The welcome dialog opens on "New file"; two steps on is "Open the worked example".
        e2e.wait_until(lambda: page_dimmed(self.window), 30, "the welcome dialog")
        key("Tab", "Tab", "Return")
        e2e.wait_until(first_cell, 30, "the worked example")
        e2e.screenshot("flows-example.png")
        self.click_first_cell()
        e2e.page_keys("1", "Right", "2", "Down", "n", "Down", "Left", "4", "Down", "3", "Right", "Right", "5")
        rated = ["I I,I,C", "C C,NA,C", "C,C,C", "N,C,C C", "C C,C,I"]

        dialog = self.open_native_dialog(SAVE_AS)
        a11y.set_text(a11y.name_field(dialog), "rated.achz")
        self.answer_dialog(dialog, "Save")
        path = os.path.join(self.home.work, "rated.achz")
        e2e.wait_until(lambda: self.home.recent()[:1] == [path], 30, "the saved file in the recent list")
        text, root = read_project_file(path)
        self.assertEqual(values_of(root), rated)
        self.assertEqual(root.findtext("PROJECT-TITLE"), "Worked example")
        self.assertIn("<RATINGS-QUESTION>expectedness</RATINGS-QUESTION>", text)
        self.quit_clean()  # saved: no question before leaving

        # A second run: File > Open Recent > its first entry.
        self.start()
        self.choose_recent(0)
        e2e.wait_until(lambda: self.home.recent()[:1] == [path], 30, "the reopened file")
        # The ratings, as the page now shows them; Enter Evidence mode is on after a load, so
        # the export carries no score records.
        csv = self.export_csv(os.path.join(self.home.work, "rated.csv"))
        e2e.screenshot("flows-reopened.png")
        self.assertEqual(csv.decode("utf-8"), "\r\n".join([
            "Evidence,H1 Attack,H2 Bluff,H3 Exercise,Credibility,Relevance,Flag",
            "E1 Troops moved to border,--,-,+,high,high,\u00b7",
            '"E2 All leave cancelled, one regiment",++,NA,+,medium,medium,\u00b7',
            "E3 Leader publicly denies intent,+,+,+,low,medium,\u00b7",
            "E4 No forward fuel stockpiles seen,0,+,++,high,high,R",
            "E5 Reservists called up,++,+,-,medium,low,\u00b7",
        ]) + "\r\n")
        self.quit_clean()  # an export leaves the document clean

    def test_exports_with_the_scores_shown_carry_the_score_rows(self):
        path = self.home.project("border.ach")
        self.start_with(path)
        self.show_scores()
        e2e.screenshot("flows-scores.png")
        _, root = read_project_file(path)
        db, legacy = expected_scores(root)

        csv = self.export_csv(os.path.join(self.home.work, "border.csv")).decode("utf-8")
        self.assertFalse(csv.startswith("\ufeff"))
        self.assertTrue(csv.endswith("\r\n"))
        records = csv[:-2].split("\r\n")
        self.assertEqual(len(records), 1 + 5 + 2, csv)
        self.assertNotIn("\n", "".join(records), "every record ends with CR LF")
        self.assertEqual(records[0], "Evidence,H1 Attack,H2 Bluff,H3 Exercise,Credibility,Relevance,Flag")
        self.assertEqual(records[4], "E4 No forward fuel stockpiles seen,--,+,+,high,high,R")
        self.assertEqual(records[6], ",".join(["Weight of evidence", *db, "", "", ""]))
        self.assertEqual(records[7], ",".join(["Inconsistency Score", *legacy, "", "", ""]))

        html = self.export_html(os.path.join(self.home.work, "border.html")).decode("utf-8")
        self.assertTrue(html.startswith('<!doctype html><html lang="en"><head><meta charset="utf-8">'
                                        "<title>Border build-up \u2014 Veltrane</title><style>"), html[:200])
        self.assertTrue(html.endswith("</html>"))
        self.assertEqual(html.count('<p class="classification">UNCLASSIFIED</p>'), 2)
        self.assertIn("<h1>Border build-up</h1>", html)
        self.assertIn('<tr><th scope="row">E4 No forward fuel stockpiles seen</th>'
                      '<td class="cell v-veryUnexpected">--</td><td class="cell v-expected">+</td>'
                      '<td class="cell v-expected">+</td><td class="grade">high</td>'
                      '<td class="grade">high</td><td class="flag">R</td></tr>', html)
        self.assertIn('<tr class="score-db"><th scope="row">Weight of evidence</th>'
                      + "".join(f"<td>{value}</td>" for value in db) + "<td></td><td></td><td></td></tr>", html)
        self.assertIn('<tr class="score-legacy"><th scope="row">Inconsistency Score</th>'
                      + "".join(f"<td>{value}</td>" for value in legacy), html)
        self.assertNotIn("<script", html)
        self.quit_clean()

    def test_file_open_after_the_discard_question_loads_the_picked_file_and_scores_it(self):
        # gzip-compressed UTF-8 under a plain .ach name: the reader goes by the bytes.
        picked = os.path.join(self.home.work, "picked.ach")
        text = example_text().replace('encoding="UTF-16"', 'encoding="UTF-8"').replace(
            "<VALUES>C C,C C,C</VALUES>", "<VALUES>I,I I,C C</VALUES>")
        with open(picked, "wb") as handle:
            handle.write(gzip.compress(text.encode("utf-8")))
        path = self.home.project("edited.ach")
        with open(path, "rb") as handle:
            original = handle.read()
        self.start_with(path)
        self.click_first_cell()
        e2e.page_keys("5", "Down", "1")

        question = self.open_native_dialog(OPEN)
        before = a11y.windows(self.app, DIALOG_ROLES)
        self.answer_dialog(question, "Discard")
        chooser = a11y.wait_window(self.app, "file chooser", other_than=before)
        a11y.set_text(a11y.location_field(chooser), picked)
        self.answer_dialog(chooser, "Open")
        e2e.wait_until(lambda: self.home.recent()[:1] == [picked], 30, "the picked file in the recent list")

        self.show_scores()
        db, legacy = expected_scores(ElementTree.fromstring(text.encode("utf-8")))
        records = self.export_csv(os.path.join(self.home.work, "picked.csv")).decode("utf-8").split("\r\n")
        self.assertEqual(records[1], "E1 Troops moved to border,-,--,++,high,high,\u00b7")
        self.assertEqual(records[2], '"E2 All leave cancelled, one regiment",++,+,+,medium,medium,\u00b7')
        self.assertEqual(records[6], ",".join(["Weight of evidence", *db, "", "", ""]))
        self.assertEqual(records[7], ",".join(["Inconsistency Score", *legacy, "", "", ""]))
        self.assertEqual(self.read_bytes(path), original, "the discarded edits were not saved")
        self.quit_clean()

    def test_a_name_typed_into_the_open_dialog_and_entered_at_once_opens_the_file(self):
        # The dialog shows nothing chosen, so its Open button waits for the typed location,
        # which it takes a moment after the last key; the Enter that follows at once is kept.
        path = self.home.project("edited.ach")
        picked = os.path.join(self.home.work, "typed.ach")
        shutil.copyfile(path, picked)
        self.start_with(path)
        before = e2e.visible_windows("name")
        chooser = self.open_native_dialog(OPEN)
        x_window = e2e.window_shown_since(before, "the open dialog")
        self.assertFalse(a11y.takes_input(a11y.find(chooser, "push button", "Open")), "Open waits for a file")
        a11y.do(a11y.find(chooser, "file chooser", "File Chooser Widget"), "show_location")
        a11y.wait_focus(chooser, lambda accessible: a11y.role(accessible) == "text", x_window=x_window)
        # With the program paused while the keys queue, it takes them in a burst, as on a busy
        # machine: the Enter comes before the chooser has woken its Open button.
        os.kill(self.instance.process.pid, signal.SIGSTOP)
        try:
            type_text(picked)
            key("Return")
        finally:
            os.kill(self.instance.process.pid, signal.SIGCONT)
        e2e.wait_until(lambda: self.home.recent()[:1] == [picked], 30, "the typed file in the recent list")
        self.quit_clean()

    def test_save_as_over_another_file_asks_before_replacing_it(self):
        path = self.home.project("first.ach")
        other = os.path.join(self.home.work, "other.ach")
        with open(other, "w", encoding="utf-8") as handle:
            handle.write("<ACH-MATRICES><PROJECT-TITLE>Other</PROJECT-TITLE></ACH-MATRICES>")
        self.start_with(path)
        self.click_first_cell()
        e2e.page_keys("1")

        for replace in (False, True):
            with self.subTest(replace=replace):
                dialog = self.open_native_dialog(SAVE_AS)
                # Menu actions run one after another: the cancelled save before this one has
                # ended, and wrote nothing.
                self.assertIn(b"<PROJECT-TITLE>Other</PROJECT-TITLE>", self.read_bytes(other))
                a11y.set_text(a11y.name_field(dialog), "other.ach")
                before = a11y.windows(self.app, DIALOG_ROLES)
                a11y.press(dialog, "Save")
                question = a11y.wait_window(self.app, "alert", other_than=before)
                e2e.screenshot("flows-replace-question.png")
                if replace:
                    self.answer_dialog(question, "Replace")
                    a11y.wait_gone(dialog)
                    e2e.wait_until(lambda: self.home.recent()[:1] == [other], 30, "the replaced file")
                    _, root = read_project_file(other)
                    self.assertEqual(values_of(root), ["I I,C C,C"] + EXAMPLE_VALUES[1:])
                else:
                    self.answer_dialog(question, "Cancel")  # back in the save dialog
                    self.assertTrue(a11y.showing(dialog))
                    self.answer_dialog(dialog, "Cancel")
        self.assertEqual(self.read_bytes(path), self.read_bytes(os.path.join(os.path.dirname(__file__),
                                                                             "data", "example.ach")))
        self.quit_clean()

    def test_a_recent_file_that_is_gone_is_reported_and_dropped_from_the_list(self):
        kept = self.home.project("kept.ach")
        gone = os.path.join(self.home.work, "gone.ach")
        os.makedirs(os.path.dirname(self.home.settings_file))
        with open(self.home.settings_file, "w", encoding="utf-8") as handle:
            json.dump({"recent": [gone, kept], "other": 1}, handle)
        self.start()
        self.choose_recent(0)  # gone.ach
        e2e.wait_until(lambda: self.home.recent() == [kept], 30, "the missing entry to be dropped")
        with open(self.home.settings_file, encoding="utf-8") as handle:
            self.assertEqual(json.load(handle)["other"], 1)
        e2e.screenshot("flows-recent-gone.png")
        self.quit_clean()  # the new project of the start is still there, unchanged

    def test_a_small_file_that_expands_beyond_what_the_page_holds_is_refused_and_the_document_stays(self):
        # 120,000 empty evidence rows, more than a project may hold, in a file of a few kilobytes.
        expanding = os.path.join(self.home.work, "expanding.achz")
        with open(expanding, "wb") as handle:
            handle.write(gzip.compress(b"<ACH-MATRICES><MATRIX><NAME>Rows</NAME>" +
                                       b"<EVIDENCE/>" * 120_000 + b"</MATRIX></ACH-MATRICES>"))
        self.assertLess(os.path.getsize(expanding), 10_000)
        path = self.home.project("kept.ach")
        self.start_with(path)
        self.assertIsNone(top_left_of(ERROR_BAR_FILL), "no error is shown before the handover")

        handover = e2e.Instance(self.home, expanding)
        self.assertEqual(handover.wait(30), 0)
        e2e.wait_until(lambda: top_left_of(ERROR_BAR_FILL), 60, "the load error in the error bar")
        e2e.screenshot("flows-expanding-file-refused.png")
        self.assertIsNone(self.instance.process.poll(), "the program runs on")
        self.assertEqual(self.home.recent(), [path])

        # The opened document is still the one on screen: a rating saved goes back to its file.
        self.click_first_cell()
        key("3")
        key("ctrl+s")
        e2e.wait_until(lambda: values_of(read_project_file(path)[1])[0] == "N,C C,C", 30, "the saved file")
        self.assertEqual(values_of(read_project_file(path)[1]), ["N,C C,C"] + EXAMPLE_VALUES[1:])
        self.quit_clean()

    def test_a_failed_save_keeps_the_changes_unsaved(self):
        folder = os.path.join(self.home.work, "moved away")
        os.makedirs(folder)
        path = os.path.join(folder, "case.ach")
        shutil.copyfile(os.path.join(os.path.dirname(__file__), "data", "example.ach"), path)
        self.start_with(path)
        self.click_first_cell()
        e2e.page_keys("4")
        shutil.rmtree(folder)
        before = e2e.Picture()
        key("ctrl+s")
        e2e.settle(before, what="the error bar")
        e2e.screenshot("flows-failed-save.png")
        self.assertFalse(os.path.exists(path))
        # Still unsaved: leaving asks first (menu actions run one after another, so the save
        # has ended when the quit begins).
        a11y.press(self.open_native_dialog(QUIT), "Discard")
        self.instance.wait_for_line(e2e.EXIT_APP_LINE, 30)
        self.assertEqual(self.instance.wait(30), 0)

    def test_quit_with_unsaved_changes_asks_first_cancel_keeps_the_run_and_discard_ends_it(self):
        path = self.home.project("unsaved.ach")
        with open(path, "rb") as handle:
            original = handle.read()
        self.start_with(path)
        self.click_first_cell()
        e2e.page_keys("2")

        # The close box: the page asks, and Return takes the focused Cancel.
        before_x, before = e2e.visible_windows(), a11y.windows(self.app, DIALOG_ROLES)
        e2e.request_close(self.window)
        question = a11y.wait_window(self.app, "alert", other_than=before)
        x_window = e2e.wait_until(lambda: sorted(e2e.visible_windows() - before_x), 30, "the discard question")[0]
        a11y.wait_focus(question, lambda widget: a11y.name(widget) == "Cancel", x_window=x_window)
        e2e.screenshot("flows-discard-question.png")
        key("Return")
        a11y.wait_gone(question)

        # File > Quit, and this time Discard: the question comes, so the cancelled quit kept the
        # program running.
        a11y.press(self.open_native_dialog(QUIT), "Discard")
        self.instance.wait_for_line(e2e.EXIT_APP_LINE, 30)
        self.assertEqual(self.instance.wait(30), 0)
        self.assertEqual(self.instance.stderr_lines().count(e2e.EXIT_APP_LINE), 1,
                         "only the second quit ended the run")
        with open(path, "rb") as handle:
            self.assertEqual(handle.read(), original, "nothing is saved on the way out")


if __name__ == "__main__":
    e2e.main()
