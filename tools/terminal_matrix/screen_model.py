"""A small terminal that follows a terminfo entry's own strings, and the glyphs of tmux's line-drawing cells."""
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


MOTION_ONE = ["home", "ll", "cr", "cud1", "cuu1", "cuf1", "cub1", "clear", "ed", "el", "el1", "ind", "ri", "nel",
              "ht", "smacs", "rmacs", "sgr0", "il1", "dl1", "dch1", "ich1", "bel", "flash", "rmcup", "smcup"]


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
        self.reset()

    def reset(self):
        self.grid = [[" "] * self.cols for _ in range(self.rows)]
        self.r = self.c = 0
        self.pending = False
        self.top, self.bottom = 0, self.rows - 1
        self.graphics = False
        self.last = " "
        self.saved = None

    def lines(self):
        return ["".join(row).rstrip() for row in self.grid]

    def feed(self, raw):
        i = 0
        while i < len(raw):
            b = raw[i]
            if self.graphics and b in self.line_set and b not in (ESC, 0x0D, 0x0A, 0x08):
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
                        self.linefeed()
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
                        i += max(best, unknown_sequence_length(raw, i))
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

    def put(self, ch):
        if self.pending:
            self.pending = False
            self.c = 0
            self.linefeed()
        self.grid[self.r][self.c] = ch
        self.last = ch
        if self.c < self.cols - 1:
            self.c += 1
        elif self.wraps:
            if self.wrap_delayed:
                self.pending = True
            else:
                self.c = 0
                self.linefeed()

    def linefeed(self):
        if self.r == self.bottom:
            self.scroll(self.top, self.bottom, 1)
        elif self.r < self.rows - 1:
            self.r += 1

    def scroll(self, top, bottom, n):
        for _ in range(n):
            if n > 0:
                del self.grid[top]
                self.grid.insert(bottom, [" "] * self.cols)

    def act(self, action):
        name = action[0]
        if name not in ("smacs", "rmacs", "sgr0", "bel", "flash", "smcup", "rmcup"):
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
                self.linefeed()
            else:
                self.r = clamp_r(self.r + 1)
        elif name == "nel":
            self.c = 0
            self.linefeed()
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
            self.grid = [[" "] * self.cols for _ in range(self.rows)]
            self.r = self.c = 0
        elif name == "ed":
            self.grid[self.r][self.c:] = [" "] * (self.cols - self.c)
            for r in range(self.r + 1, self.rows):
                self.grid[r] = [" "] * self.cols
        elif name == "el":
            self.grid[self.r][self.c:] = [" "] * (self.cols - self.c)
        elif name == "el1":
            self.grid[self.r][:self.c + 1] = [" "] * (self.c + 1)
        elif name == "ech":
            n = min(action[1], self.cols - self.c)
            self.grid[self.r][self.c:self.c + n] = [" "] * n
        elif name in ("ich", "ich1"):
            n = action[1] if name == "ich" else 1
            row = self.grid[self.r]
            self.grid[self.r] = (row[:self.c] + [" "] * n + row[self.c:])[:self.cols]
        elif name in ("dch", "dch1"):
            n = action[1] if name == "dch" else 1
            row = self.grid[self.r]
            self.grid[self.r] = row[:self.c] + row[self.c + n:] + [" "] * n
        elif name in ("il", "il1"):
            for _ in range(action[1] if name == "il" else 1):
                del self.grid[self.bottom]
                self.grid.insert(self.r, [" "] * self.cols)
        elif name in ("dl", "dl1"):
            for _ in range(action[1] if name == "dl" else 1):
                del self.grid[self.r]
                self.grid.insert(self.bottom, [" "] * self.cols)
        elif name == "ri":
            if self.r == self.top:
                del self.grid[self.bottom]
                self.grid.insert(self.top, [" "] * self.cols)
            else:
                self.r = clamp_r(self.r - 1)
        elif name == "ht":
            self.c = clamp_c((self.c // 8 + 1) * 8)
        elif name == "smacs":
            self.graphics = True
        elif name == "rmacs":
            self.graphics = False
        elif name == "sgr0":
            if self.rmacs_in_sgr0:
                self.graphics = False
        elif name == "smcup":
            # taken as an alternate screen: a blank one, the other given back by rmcup
            if self.saved is None:
                self.saved = self.grid
                self.grid = [[" "] * self.cols for _ in range(self.rows)]
        elif name == "rmcup":
            if self.saved is not None:
                self.grid, self.saved = self.saved, None
