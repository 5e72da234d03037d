"""A small terminal that follows a terminfo entry's own strings, and the glyphs of tmux's line-drawing cells."""
import collections
import re

from .output_scan import ESC, OutputScanner, unknown_sequence_length, utf8_length
from .terminfo_entry import tparm


ROWS, COLS = 25, 80


# The DEC special graphics set, as tmux draws its line-drawing cells.
DEC_GRAPHICS = dict(zip("`afgjklmnopqrstuvwxyz{|}~0h",
                        "\u25c6\u2592\u00b0\u00b1\u2518\u2510\u250c\u2514\u253c\u23ba\u23bb\u2500\u23bc\u23bd"
                        "\u251c\u2524\u2534\u252c\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7\u2588\u2591"))


def decode_capture_line(line):
    """capture-pane -e marks line-drawing cells with SO ... SI and attributes with SGR: keep the glyphs."""
    line = re.sub(r"\x1b\[[0-9;:]*m", "", line)
    out, graphics = [], False
    for ch in line:
        if ch == "\x0e":
            graphics = True
        elif ch == "\x0f":
            graphics = False
        else:
            out.append(DEC_GRAPHICS.get(ch, ch) if graphics else ch)
    return "".join(out).rstrip()


def reverse_run(row):
    """How many cells from the row's start are in reverse video."""
    n = 0
    while n < len(row) and row[n]:
        n += 1
    return n


# attribute strings: they change how the next cells are drawn, not where the cursor is
ATTRIBUTES = ["rev", "smso", "rmso", "sgr", "smacs", "rmacs", "sgr0", "bel", "flash", "smcup", "rmcup"]


MOTION_ONE = ["home", "ll", "cr", "cud1", "cuu1", "cuf1", "cub1", "clear", "ed", "el", "el1", "ind", "ri", "nel",
              "ht", "sc", "rc", "rev", "smso", "rmso", "smacs", "rmacs", "sgr0", "il1", "dl1", "dch1", "ich1", "bel", "flash", "rmcup", "smcup"]


MOTION_COUNT = ["cuf", "cub", "cud", "cuu", "ech", "ich", "dch", "il", "dl", "indn", "rin"]


class ScreenModel:
    """What a terminal of the entry would show after the bytes, as far as the entry's strings tell it."""

    def __init__(self, entry, encoding, rows=ROWS, cols=COLS):
        self.rows, self.cols, self.encoding = rows, cols, encoding
        self.wraps, self.wrap_delayed = "am" in entry.flags, "xenl" in entry.flags
        strings = {n: re.sub(rb"\$<[0-9.*/]*>", b"", v) for n, v in entry.strings.items()
                   if not n.startswith("k") and v}
        self.table = {}
        # parameterised strings first, so that a plain one of the same bytes wins
        for r in range(rows):
            for c in range(cols):
                if "cup" in strings:
                    self.table.setdefault(tparm(strings["cup"], r, c), ("cup", r, c))
        for r in range(rows):
            if "vpa" in strings:
                self.table.setdefault(tparm(strings["vpa"], r), ("vpa", r))
            for b in range(r, rows):
                if "csr" in strings:
                    self.table.setdefault(tparm(strings["csr"], r, b), ("csr", r, b))
        # the ANSI csr with its parameters left out: the whole screen
        if strings.get("csr") == b"\x1b[%i%p1%d;%p2%dr":
            self.table.setdefault(b"\x1b[r", ("csr", 0, rows - 1))
        if "sgr" in strings:
            # the nine attributes of sgr, each on or off: reverse video is p3, and standout (p1) where the
            # entry draws it the same as reverse; the line-drawing set is p9
            # (an sgr that leaves the set alone leaves it as it was)
            standout_is_reverse = tparm(strings["sgr"], 1) == tparm(strings["sgr"], 0, 0, 1)
            sets_lines = tparm(strings["sgr"], *[0] * 8 + [1]) != tparm(strings["sgr"])
            for bits in range(512):
                params = [(bits >> k) & 1 for k in range(9)]
                reverse = bool(params[2] or (params[0] and standout_is_reverse))
                self.table.setdefault(tparm(strings["sgr"], *params),
                                      ("sgr", reverse, bool(params[8]) if sets_lines else None))
        self.standout_is_reverse = bool(strings.get("smso")) and strings.get("smso") == strings.get("rev")
        for c in range(cols):
            if "hpa" in strings:
                self.table.setdefault(tparm(strings["hpa"], c), ("hpa", c))
        for name in MOTION_COUNT:
            if name in strings:
                for n in range(1, max(rows, cols) * 2):
                    self.table.setdefault(tparm(strings[name], n), (name, n))
        for name in MOTION_ONE:
            if name in strings:
                self.table[strings[name]] = (name,)
        self.rep_tail = {}
        if strings.get("rep", b"").startswith(b"%p1%c"):
            for n in range(1, 2 * cols * rows):
                self.rep_tail.setdefault(tparm(strings["rep"], ord("X"), n)[1:], n)
        self.rmacs_in_sgr0 = bool(strings.get("rmacs")) and strings.get("rmacs") in strings.get("sgr0", b"-")
        self.lengths = sorted({len(k) for k in list(self.table) + list(self.rep_tail)}, reverse=True)
        self.skipper = OutputScanner(entry)
        line_set = {}
        acsc = entry.strings.get("acsc", b"")
        for k in range(0, len(acsc) - 1, 2):
            line_set[acsc[k + 1]] = DEC_GRAPHICS.get(chr(acsc[k]), chr(acsc[k]))
        self.line_set = line_set
        # an entry without smacs has its set always on: its bytes outside printable ASCII are lines
        # (outside UTF-8, where the high bytes are text)
        self.always_lines = set() if entry.strings.get("smacs") or encoding == "utf-8" else {
            b for b in line_set if not 0x20 <= b <= 0x7E}
        self.reset()

    def reset(self):
        self.grid = [[" "] * self.cols for _ in range(self.rows)]
        self.rev = [[False] * self.cols for _ in range(self.rows)]
        self.reverse = False
        self.r = self.c = 0
        self.pending = False
        self.top, self.bottom = 0, self.rows - 1
        self.graphics = False
        self.last = " "
        self.saved = None
        self.saved_cursor = (0, 0)
        self.moved_by = collections.Counter()  # what moved rows of the screen, and how often

    def lines(self):
        return ["".join(row).rstrip() for row in self.grid]

    def reverse_cells(self):
        return [list(row) for row in self.rev]

    def blank_rows(self, first, last):
        for r in range(first, last + 1):
            self.grid[r] = [" "] * self.cols
            self.rev[r] = [False] * self.cols

    def blank_cells(self, r, first, end):
        end = min(end, self.cols)
        self.grid[r][first:end] = [" "] * (end - first)
        self.rev[r][first:end] = [False] * (end - first)

    def remove_row(self, at, blank_at):
        """Takes row `at` out and puts a blank row in at `blank_at` (both within the screen)."""
        for grid, blank in ((self.grid, " "), (self.rev, False)):
            del grid[at]
            grid.insert(blank_at, [blank] * self.cols)

    def feed(self, raw):
        i = 0
        while i < len(raw):
            b = raw[i]
            if (self.graphics or b in self.always_lines) and b in self.line_set and b not in (ESC, 0x0D, 0x0A, 0x08):
                self.put(self.line_set[b])
                i += 1
                continue
            if b < 0x20 or b == 0x7F:
                for length in self.lengths:
                    part = raw[i:i + length]
                    action = self.table.get(part)
                    if action:
                        self.act(action)
                        i += length
                        break
                    n = self.rep_tail.get(part)
                    if n:
                        for _ in range(n - 1):
                            self.put(self.last)
                        i += length
                        break
                else:
                    if b == 0x0A:
                        self.linefeed("newline")
                        i += 1
                    elif b == 0x0D:
                        self.c, self.pending = 0, False
                        i += 1
                    else:
                        # attributes and the like: as long as the entry's string, or the sequence's syntax
                        best = 0
                        for _, pattern in self.skipper.by_first.get(b, ()):
                            m = pattern.match(raw, i)
                            if m and m.end() - i > best:
                                best = m.end() - i
                        length = max(best, unknown_sequence_length(raw, i))
                        for part in self.merged_parts(raw[i:i + length]):
                            if part in self.table:
                                self.act(self.table[part])
                        i += length
                continue
            if b < 0x80 or self.encoding == "latin-1":
                self.put(chr(b))
                i += 1
            elif self.encoding == "utf-8":
                length = utf8_length(raw, i)
                self.put(raw[i:i + length].decode("utf-8") if length else "\ufffd")
                i += max(length, 1)
            else:
                self.put("\ufffd")
                i += 1

    def merged_parts(self, sequence):
        """CSI a;b;...m written for the entry's own attribute strings CSI a m, CSI b m...: those strings,
        in order (none when it is not made of them)."""
        m = re.fullmatch(rb"\x1b\[([0-9;:]*)m", sequence)
        if not m or b";" not in m.group(1):
            return []
        params = m.group(1).split(b";")
        parts = self.skipper.sgr_parts
        # split[i]: the end of the first part of a split of params[i:] into the entry's strings
        split = [None] * len(params) + [len(params)]
        for i in range(len(params) - 1, -1, -1):
            for j in range(i + 1, len(params) + 1):
                candidate = b"\x1b[" + b";".join(params[i:j]) + b"m"
                if split[j] is not None and any(p.fullmatch(candidate) for p in parts):
                    split[i] = j
                    break
        if split[0] is None:
            return []
        out, i = [], 0
        while i < len(params):
            out.append(b"\x1b[" + b";".join(params[i:split[i]]) + b"m")
            i = split[i]
        return out

    def put(self, ch):
        if self.pending:
            self.pending = False
            self.c = 0
            self.linefeed("wrap")
        self.grid[self.r][self.c] = ch
        self.rev[self.r][self.c] = self.reverse
        self.last = ch
        if self.c < self.cols - 1:
            self.c += 1
        elif self.wraps:
            if self.wrap_delayed:
                self.pending = True
            else:
                self.c = 0
                self.linefeed("wrap")

    def linefeed(self, why):
        if self.r == self.bottom:
            self.scroll(self.top, self.bottom, 1, why)
        elif self.r < self.rows - 1:
            self.r += 1

    def scroll(self, top, bottom, n, why):
        """Moves rows top..bottom up by n (down for n < 0), blank rows coming in."""
        if top <= bottom and n:
            in_region = (self.top, self.bottom) != (0, self.rows - 1)
            self.moved_by[("csr+" if in_region else "") + why] += 1
        for _ in range(min(abs(n), bottom - top + 1)):
            if n > 0:
                self.remove_row(top, bottom)
            else:
                self.remove_row(bottom, top)

    def in_region(self):
        return self.top <= self.r <= self.bottom

    def act(self, action):
        name = action[0]
        if name not in ATTRIBUTES:
            self.pending = False  # a cursor move ends a wrap still to come; an attribute does not
        clamp_r = lambda r: max(0, min(self.rows - 1, r))
        clamp_c = lambda c: max(0, min(self.cols - 1, c))
        if name == "cup":
            self.r, self.c = clamp_r(action[1]), clamp_c(action[2])
        elif name == "vpa":
            self.r = clamp_r(action[1])
        elif name == "hpa":
            self.c = clamp_c(action[1])
        elif name == "csr":
            # as a vt100 does: the region set, the cursor home
            self.top, self.bottom = action[1], action[2]
            self.r = self.c = 0
        elif name == "home":
            self.r = self.c = 0
        elif name == "ll":
            self.r, self.c = self.rows - 1, 0
        elif name == "cr":
            self.c = 0
        elif name in ("cud1", "ind"):
            if name == "ind" or self.table.get(b"\n") == ("cud1",):
                self.linefeed(name)
            else:
                self.r = clamp_r(self.r + 1)
        elif name == "nel":
            self.c = 0
            self.linefeed(name)
        elif name == "cuu1":
            self.r = clamp_r(self.r - 1)
        elif name == "cuf1":
            self.c = clamp_c(self.c + 1)
        elif name == "cub1":
            self.c = clamp_c(self.c - 1)
        elif name == "cuf":
            self.c = clamp_c(self.c + action[1])
        elif name == "cub":
            self.c = clamp_c(self.c - action[1])
        elif name == "cud":
            self.r = clamp_r(self.r + action[1])
        elif name == "cuu":
            self.r = clamp_r(self.r - action[1])
        elif name == "clear":
            self.blank_rows(0, self.rows - 1)
            self.r = self.c = 0
        elif name == "ed":
            self.blank_cells(self.r, self.c, self.cols)
            self.blank_rows(self.r + 1, self.rows - 1)
        elif name == "el":
            self.blank_cells(self.r, self.c, self.cols)
        elif name == "el1":
            self.blank_cells(self.r, 0, self.c + 1)
        elif name == "ech":
            self.blank_cells(self.r, self.c, self.c + action[1])
        elif name in ("ich", "ich1"):
            n = action[1] if name == "ich" else 1
            for grid, blank in ((self.grid, " "), (self.rev, False)):
                row = grid[self.r]
                grid[self.r] = (row[:self.c] + [blank] * n + row[self.c:])[:self.cols]
        elif name in ("dch", "dch1"):
            n = min(action[1] if name == "dch" else 1, self.cols - self.c)
            for grid, blank in ((self.grid, " "), (self.rev, False)):
                row = grid[self.r]
                grid[self.r] = row[:self.c] + row[self.c + n:] + [blank] * n
        elif name in ("il", "il1", "dl", "dl1"):
            # lines come in or go out at the cursor's row, the rows below it in the region moving, as a
            # vt102 does; the cursor goes to the row's start; outside the region nothing moves
            n = action[1] if name in ("il", "dl") else 1
            if self.in_region():
                self.scroll(self.r, self.bottom, n if name.startswith("d") else -n, name)
                self.c = 0
        elif name == "indn":
            self.scroll(self.top, self.bottom, action[1], name)
        elif name == "rin":
            self.scroll(self.top, self.bottom, -action[1], name)
        elif name == "ri":
            if self.r == self.top:
                self.scroll(self.top, self.bottom, -1, name)
            else:
                self.r = clamp_r(self.r - 1)
        elif name == "sc":
            self.saved_cursor = (self.r, self.c)
        elif name == "rc":
            self.r, self.c = self.saved_cursor
        elif name == "ht":
            self.c = clamp_c((self.c // 8 + 1) * 8)
        elif name == "smacs":
            self.graphics = True
        elif name == "rmacs":
            self.graphics = False
        elif name == "sgr0":
            self.reverse = False
            if self.rmacs_in_sgr0:
                self.graphics = False
        elif name == "rev":
            self.reverse = True
        elif name == "smso":
            self.reverse = self.reverse or self.standout_is_reverse
        elif name == "rmso":
            if self.standout_is_reverse:
                self.reverse = False
        elif name == "sgr":
            self.reverse = action[1]
            if action[2] is not None:
                self.graphics = action[2]
        elif name == "smcup":
            # taken as an alternate screen: a blank one, the other given back by rmcup
            if self.saved is None:
                self.saved = self.grid
                self.grid = [[" "] * self.cols for _ in range(self.rows)]
        elif name == "rmcup":
            if self.saved is not None:
                self.grid, self.saved = self.saved, None
