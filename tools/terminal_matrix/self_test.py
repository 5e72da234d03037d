"""Checks of the checker: the model's scrolling and attributes, the capture's reverse video, the bar rule.
Run: tools/terminal-matrix.sh --self-test (needs infocmp and the xterm, screen and vt100 entries)."""
import unittest

from .layout import Zarviko
from .output_scan import OutputScanner
from .run_case import pattern_byte
from .capture import capture_reverse
from .screen_model import COLS, ScreenModel
from .terminfo_entry import read_entry, tparm


def entry_or_skip(test, term):
    entry = read_entry(term)
    if entry is None:
        test.skipTest("no terminfo entry for %s (infocmp)" % term)
    return entry


def numbered_rows(model, entry):
    """Rows 0..24 each start with their number as two digits."""
    for r in range(model.rows):
        model.feed(tparm(entry.strings["cup"], r, 0) + b"%02d" % r)


class ScrollingTest(unittest.TestCase):
    def test_region_moves_as_the_entry_says(self):
        entry = entry_or_skip(self, "xterm")
        s = entry.strings
        cup = lambda r, c=0: tparm(s["cup"], r, c)
        region = tparm(s["csr"], 2, 5)
        whole = tparm(s["csr"], 0, 24)
        # (what is sent after the numbered rows, rows 0..7 as they must then start, the cursor's row)
        cases = [
            ("ind at the region's bottom", region + cup(5) + s["ind"],
             ["00", "01", "03", "04", "05", "", "06", "07"], 5),
            ("ind above the bottom moves only the cursor", region + cup(3) + s["ind"],
             ["00", "01", "02", "03", "04", "05", "06", "07"], 4),
            ("ri at the region's top", region + cup(2) + s["ri"],
             ["00", "01", "", "02", "03", "04", "06", "07"], 2),
            ("indn by 2", region + cup(5) + tparm(s["indn"], 2),
             ["00", "01", "04", "05", "", "", "06", "07"], 5),
            ("rin by 2", region + cup(2) + tparm(s["rin"], 2),
             ["00", "01", "", "", "02", "03", "06", "07"], 2),
            ("il1 from the cursor's row to the region's bottom", region + cup(3) + s["il1"],
             ["00", "01", "02", "", "03", "04", "06", "07"], 3),
            ("dl by 2 in the region", region + cup(3) + tparm(s["dl"], 2),
             ["00", "01", "02", "05", "", "", "06", "07"], 3),
            ("dl1 outside the region moves nothing", region + cup(6) + s["dl1"],
             ["00", "01", "02", "03", "04", "05", "06", "07"], 6),
            ("il1 above the region moves nothing", region + cup(1) + s["il1"],
             ["00", "01", "02", "03", "04", "05", "06", "07"], 1),
            ("csr homes the cursor", cup(9, 9) + region, ["00", "01", "02", "03", "04", "05", "06", "07"], 0),
            ("sc, csr, rc, then a newline at the bottom (as curses scrolls)",
             cup(5) + s["sc"] + region + s["rc"] + b"\r\n" + whole,
             ["00", "01", "03", "04", "05", "", "06", "07"], 0),
            ("a newline at the screen's last row scrolls it all", cup(24) + b"\n",
             ["01", "02", "03", "04", "05", "06", "07", "08"], 24),
        ]
        for name, sent, rows, cursor in cases:
            with self.subTest(name):
                model = ScreenModel(entry, "utf-8")
                numbered_rows(model, entry)
                model.feed(sent)
                self.assertEqual([line[:2] for line in model.lines()[:8]], rows)
                self.assertEqual(model.r, cursor)

    def test_reverse_video_marks_cells_and_moves_with_them(self):
        entry = entry_or_skip(self, "xterm")
        s = entry.strings
        model = ScreenModel(entry, "utf-8")
        model.feed(tparm(s["cup"], 4, 0) + s["rev"] + b"ab" + s["sgr0"] + b"cd")
        self.assertEqual(model.reverse_cells()[4][:5], [True, True, False, False, False])
        model.feed(tparm(s["cup"], 0, 0) + s["dl1"])
        self.assertEqual(model.reverse_cells()[3][:3], [True, True, False])
        self.assertFalse(any(model.reverse_cells()[4]))


class AttributesTest(unittest.TestCase):
    def test_what_turns_reverse_on_and_off(self):
        cases = [
            # (type, what is sent before "x", x in reverse video)
            ("xterm", lambda s: s["rev"], True),
            ("xterm", lambda s: s["smso"], True),
            ("xterm", lambda s: s["rev"] + s["rmso"], False),
            ("xterm", lambda s: s["rev"] + s["sgr0"], False),
            ("xterm", lambda s: tparm(s["sgr"], 0, 0, 1), True),
            ("xterm", lambda s: tparm(s["sgr"], 1), True),
            ("xterm", lambda s: s["rev"] + tparm(s["sgr"], 0, 1), False),
            # screen's standout is not its reverse video
            ("screen", lambda s: s["smso"], False),
            ("screen", lambda s: s["rev"] + s["rmso"], True),
            ("vt100", lambda s: s["rev"].split(b"$")[0], True),
            # the entry's own strings written as one sequence: a colour, then reverse
            ("xterm", lambda s: b"\x1b[37;7m", True),
            ("xterm", lambda s: s["rev"] + b"\x1b[37;27m", False),
            ("xterm", lambda s: b"\x1b[37;44m", False),
        ]
        for term, before, expected in cases:
            with self.subTest(term=term, expected=expected):
                entry = entry_or_skip(self, term)
                model = ScreenModel(entry, "utf-8")
                model.feed(before(entry.strings) + b"x")
                self.assertEqual(model.grid[0][0], "x")
                self.assertEqual(model.rev[0][0], expected)


class LineSetTest(unittest.TestCase):
    def test_a_set_without_smacs_is_always_on_outside_utf8(self):
        entry = entry_or_skip(self, "cons25")
        if entry.strings.get("smacs") or b"\xdb" not in entry.strings.get("acsc", b""):
            self.skipTest("this cons25 entry has smacs, or no full block at \\333")
        for encoding, shown, problems in (("ascii", "\u2588", []), ("latin-1", "\u2588", []),
                                          ("utf-8", None, ["invalid UTF-8 byte DB"])):
            with self.subTest(encoding):
                model = ScreenModel(entry, encoding)
                model.feed(b"\xdb")
                if shown:
                    self.assertEqual(model.grid[0][0], shown)
                _, found, _ = OutputScanner(entry).scan(b"\xdb", encoding)
                self.assertEqual(sorted(found), problems)


class CaptureReverseTest(unittest.TestCase):
    def test_reverse_per_cell(self):
        cases = [
            (["\x1b[7m  \x1b[27m a"], [[True, True, False, False]]),
            (["\x1b[7mab", "cd\x1b[0me"], [[True, True], [True, True, False]]),
            # a colour's numbers are not attributes: 38;5;7 is colour 7, not reverse
            (["\x1b[38;5;7mab\x1b[48;2;7;7;7mc"], [[False, False, False]]),
            (["\x1b[1;7m\x0ex\x0fy"], [[True, True]]),
        ]
        for lines, expected in cases:
            with self.subTest(lines=lines):
                self.assertEqual(capture_reverse(lines), expected)


class BarTest(unittest.TestCase):
    def screen(self):
        data = bytes(pattern_byte(i) for i in range(16 * 23))
        lines = ["Arquivo.: f.bin"]
        for n in range(23):
            cells = "  ".join(" ".join("%02X" % b for b in data[16 * n + 4 * k:16 * n + 4 * k + 4])
                              for k in range(4))
            lines.append("%08X: %s \u2502 " % (16 * n, cells))
        return lines + [""], data

    def test_bar_rule(self):
        plain = [False] * COLS
        cases = [
            ("reverse-video blanks", [True] * COLS, [], ["bar drawn as reverse-video blanks"]),
            ("79 reverse-video blanks", [True] * (COLS - 1) + [False], [],
             ["bar drawn as reverse-video blanks", "bar's last cell blank"]),
            ("plain blanks", plain, ["bar row is blank, without reverse video"], []),
            ("half in reverse", [True] * 40 + plain[40:],
             ["bar row is blank, 40 cells from its start in reverse video"], []),
        ]
        for name, bar, problems, notes in cases:
            with self.subTest(name):
                lines, data = self.screen()
                reverse = [list(plain) for _ in range(24)] + [bar]
                self.assertEqual(Zarviko("z").check_layout(lines, data, reverse), (problems, notes))

    def test_blank_bar_without_attributes_known_is_a_fault(self):
        lines, data = self.screen()
        problems, _ = Zarviko("z").check_layout(lines, data)
        self.assertEqual(problems, ["bar row is '' (0 cells)"])


if __name__ == "__main__":
    unittest.main()
