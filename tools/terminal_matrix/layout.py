"""What each program's screen must show: its rows, its bar or status line, its colours."""
import re

from .capture import colours_at
from .screen_model import COLS, reverse_run


class Program:
    def __init__(self, name, path, page_rows, save_key, exit_key, exit_name):
        self.name, self.path = name, path
        self.page_rows, self.save_key, self.exit_key, self.exit_name = page_rows, save_key, exit_key, exit_name

    def check_page(self, lines, data, top_row, reverse=None):
        """The layout, with the page's first row the file's row top_row."""
        problems, notes = self.check_layout(lines, data, reverse)
        rows = self.data_rows(lines[self.first_data_row:self.first_data_row + self.page_rows])
        if not problems and rows and rows[0][1] != 16 * top_row:
            problems.append("page starts at %08X, not %08X" % (rows[0][1], 16 * top_row))
        return problems, notes

    def data_rows(self, lines):
        """(screen row, offset, cells) of every data row of a capture; cells a list of ints or None."""
        rows = []
        for index, line in enumerate(lines):
            m = self.row_pattern.match(line)
            if m:
                cells = m.group(2).split()
                try:
                    rows.append((index, int(m.group(1), 16), [int(c, 16) for c in cells]))
                except ValueError:
                    rows.append((index, int(m.group(1), 16), None))
        return rows


class Zarviko(Program):
    row_pattern = re.compile(r"^([0-9A-F]{8}): ((?:[0-9A-F]{2} {1,2}){15}[0-9A-F]{2}) (\S) ")
    raw_offset = "%08X:"

    def __init__(self, path):
        super().__init__("zarviko", path, 23, None, b"\x1b", "Esc")
        self.nibbles = 1
        self.first_data_row = 1

    def check_layout(self, lines, data, reverse=None):
        """reverse: which cells of each row are in reverse video, where the screen reader knows."""
        problems = []
        first = lines[0] if lines else ""
        if not first.startswith("Arquivo.: f.bin"):
            problems.append("row 0 is %r" % first[:30])
        notes = []
        for row in range(1, 24):
            line = lines[row] if row < len(lines) else ""
            m = self.row_pattern.match(line)
            if not m:
                if len(problems) < 3:
                    problems.append("row %d is %r" % (row, line[:24]))
                elif len(problems) == 3:
                    problems.append("more rows so")
            elif m.group(3) != "\u2502":
                notes.append("separator shown as %r" % m.group(3))
        bar = lines[24] if len(lines) > 24 else ""
        # a terminal that scrolls when its last cell is written may get a bar one cell short
        inverse = reverse_run(reverse[24]) if reverse and len(reverse) > 24 else 0
        if not bar.strip() and reverse is not None:
            # without a full block in the line-drawing set the bar is reverse-video blanks
            if inverse in (COLS - 1, COLS) and not any(reverse[24][inverse:]):
                notes.append("bar drawn as reverse-video blanks")
                if inverse == COLS - 1:
                    notes.append("bar's last cell blank")
            else:
                problems.append("bar row is blank, %s" % (
                    "without reverse video" if not any(reverse[24]) else
                    "%d cells from its start in reverse video" % inverse))
        elif len(bar) not in (COLS - 1, COLS) or len(set(bar)) != 1 or bar[0] == " ":
            problems.append("bar row is %r (%d cells)" % (bar[:12], len(bar)))
        else:
            if bar[0] != "\u2588":
                notes.append("bar shown as %r" % bar[0])
            if len(bar) == COLS - 1:
                notes.append("bar's last cell blank")
        if not problems:
            problems += check_rows(self.data_rows(lines[1:24]), data, 23)
        return problems, sorted(set(notes))

    def check_colours(self, attributed_lines):
        """The rows' text must stand out from their ground (a cell away from the cursor's)."""
        if len(attributed_lines) < 3:
            return []
        fg, bg = colours_at(attributed_lines, 2, 0)
        if fg is None or bg is None:
            return []
        ratio = contrast(fg, bg)
        if ratio < 3:
            return ["rows' text RGB%s on RGB%s (contrast %.1f)" % (fg, bg, ratio)]
        return []


class Hexedit(Program):
    row_pattern = re.compile(r"^([0-9A-F]{8})   ((?:[0-9A-F]{2} {1,2}){15}[0-9A-F]{2})")
    raw_offset = "%08X   "

    def __init__(self, path):
        super().__init__("hexedit", path, 24, b"\x17", b"\x18", "Ctrl+X")
        self.nibbles = 2  # its Right and Left move by half a byte
        self.first_data_row = 0

    def check_layout(self, lines, data, reverse=None):
        problems = []
        rows = self.data_rows(lines[:24])
        if len(rows) != 24:
            problems.append("%d data rows, not 24" % len(rows))
        status = lines[24] if len(lines) > 24 else ""
        if "f.bin" not in status or not status.startswith("-"):
            problems.append("status row is %r" % status[:20])
        if not problems:
            problems += check_rows(rows, data, 24)
        return problems, []


def check_rows(rows, data, count):
    problems = []
    if len(rows) != count:
        return ["%d data rows, not %d" % (len(rows), count)]
    top = rows[0][1]
    for n, (screen_row, offset, cells) in enumerate(rows):
        if offset != top + 16 * n:
            problems.append("row %d shows offset %08X, not %08X" % (screen_row, offset, top + 16 * n))
            break
        if cells is None or bytes(cells) != data[offset:offset + 16]:
            problems.append("row %d (%08X) cells differ from the file" % (screen_row, offset))
            break
    return problems


def check_raw_rows(program, text, data, count):
    """The offsets of the first frame in order in the written text, each followed by its 16 cells."""
    plain = text.replace(b"\x00", b"").replace(b"\x01", b"?").decode("latin-1")
    at = 0
    for n in range(count):
        label = program.raw_offset % (16 * n)
        found = plain.find(label, at)
        if found < 0:
            return ["offset %08X not written in order" % (16 * n)]
        at = found + len(label)
        pairs = re.findall(r"[0-9A-F]{2}", re.sub(r"[^0-9A-F ]", " ", plain[at:at + 80]))[:16]
        # the ASCII column may follow: take the first 16 pairs only
        if len(pairs) < 16 or bytes(int(p, 16) for p in pairs) != data[16 * n:16 * n + 16]:
            return ["cells of %08X not written after it" % (16 * n)]
    return []


    return (bg, fg) if reverse else (fg, bg)


def contrast(a, b):
    def luminance(rgb):
        channel = [v / 255 for v in rgb]
        channel = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channel]
        return 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2]
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)
