#!/usr/bin/env python3
"""Runs a byte editor (zarviko, and hexedit beside it) under many terminal types and locales.

Usage: tools/terminal-matrix.sh [--zarviko PATH] [--hexedit PATH|--no-hexedit] [--out FILE]
                                [--types a,b,...] [--locales utf8,c,latin1] [--jobs N]

Each (terminal type, locale, program) runs in a tmux pane of 80 x 25 on a scratch file of 1600 bytes,
with TERM set to the type, from a wrapper that saves `stty -g` before and after, and gets one line:
  screen  the first frame and the frame after the edits, read three ways:
          tmux   tmux's own capture (capture-pane -e, its line-drawing cells as glyphs), for the types it
                 can show (ANSI/xterm-like, UTF-8 or C with DEC line drawing);
          model  a small terminal driven by the type's own terminfo strings (cup, hpa/vpa, csr, el, ed,
                 il/dl, ich/dch, ech, rep, am/xenl, smacs/acsc, smcup/rmcup...), fed the bytes the program
                 wrote (tmux pipe-pane), for every type: the only screen for vt52, wy50, sun, cons25, dumb;
          raw    those bytes: every escape or control byte must be a string of the entry (the xterm
                 mouse modes counted where the entry has kmous; CSI a;b m made of the entry's own attribute
                 strings is only noted), text valid for the locale, and the first frame's offsets in order
                 each followed by its 16 cells.
          tmux and model check the layout: zarviko's row 0, 23 rows of offset, 16 cells equal to the
          file and separator, and the bar; hexedit's 24 rows and status line.  tmux also gives the
          colours: zarviko's rows' text must stand out from their ground (contrast 3 or more).
  keys    Right, Down, Left Left, Up, PgDn, PgUp, each sent as the entry's bytes (kcuf1, kcud1, kcub1,
          kcuu1, knp, kpp), each followed by two hex digits: the byte must land where the key should
          have put the cursor (hexedit saves with Ctrl+W after each, to be checked the same way; its
          Right and Left move half a byte, so they are sent twice).
  edit    "41" typed after the keys changes exactly the byte under the cursor, and the whole file then
          equals what the keys and digits should have made of it.
  exit    Esc (zarviko; Ctrl+X for hexedit, whose Esc is a prefix) ends the program with status 0,
          `stty -g` inside the pane is the same after as before, the screen is blank again (tmux, model)
          and the cursor was not left hidden.
--keep keeps each run's folder: raw.bin, the tmux and model screens, the stty and status files.
A by-hand check, not a test: it needs tmux, infocmp and, for the Latin-1 column, localedef.
"""
import argparse
import collections
import concurrent.futures
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

TYPES = ["xterm", "xterm-256color", "xterm-mono", "screen", "tmux-256color", "linux", "vt100", "vt220",
         "ansi", "rxvt-unicode-256color", "st-256color", "alacritty", "kitty", "foot", "putty-256color",
         "konsole-256color", "ms-terminal", "Eterm-color"]
RAW_ONLY_TYPES = ["vt52", "wy50", "sun", "cons25", "dumb"]
ROWS, COLS = 25, 80
FILE_ROWS = 100
ESC = 0x1B


def pattern_byte(i):
    return (i * 7 + 0x35) & 0xFF


# ---------------------------------------------------------------------------------------------------------
# terminfo entries, read through infocmp


def unescape_terminfo(text):
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            n = text[i + 1]
            simple = {"E": 0x1B, "e": 0x1B, "n": 0x0A, "l": 0x0A, "r": 0x0D, "t": 0x09, "b": 0x08,
                      "f": 0x0C, "s": 0x20, "^": 0x5E, "\\": 0x5C, ",": 0x2C, ":": 0x3A, "a": 0x07}
            if n in simple:
                out.append(simple[n])
                i += 2
            elif n.isdigit():
                digits = re.match(r"[0-7]{1,3}", text[i + 1:]).group(0)
                value = int(digits, 8)
                out.append(0 if value in (0, 0o200) else value & 0xFF)
                i += 1 + len(digits)
            else:
                out.append(ord(n) & 0xFF)
                i += 2
        elif c == "^" and i + 1 < len(text):
            n = text[i + 1]
            out.append(0x7F if n == "?" else ord(n) & 0x1F)
            i += 2
        else:
            out.extend(c.encode("latin-1", "replace"))
            i += 1
    return bytes(out)


class Entry:
    def __init__(self, name, strings, flags, numbers):
        self.name, self.strings, self.flags, self.numbers = name, strings, flags, numbers


def read_entry(term):
    try:
        listing = subprocess.run(["infocmp", "-1", "-x", term], capture_output=True, text=True,
                                 encoding="latin-1", timeout=10)
    except (OSError, subprocess.TimeoutExpired):
        return None
    if listing.returncode != 0:
        return None
    strings, flags, numbers = {}, set(), {}
    for line in listing.stdout.splitlines():
        if not line.startswith("\t"):
            continue
        item = line.strip()
        if item.endswith(","):
            item = item[:-1]
        if "=" in item:
            name, value = item.split("=", 1)
            strings[name] = unescape_terminfo(value)
        elif "#" in item:
            name, value = item.split("#", 1)
            try:
                numbers[name] = int(value, 0)
            except ValueError:
                pass
        elif item and "@" not in item:
            flags.add(item)
    return Entry(term, strings, flags, numbers)


def cap_regex(value):
    """A pattern for every output a parameterised terminfo string can give."""
    value = re.sub(rb"\$<[0-9.*/]*>", b"", value)
    out = []
    i = 0
    while i < len(value):
        b = value[i:i + 1]
        if b != b"%":
            out.append(re.escape(b))
            i += 1
            continue
        rest = value[i + 1:]
        m = re.match(rb"%|:?[-+# ]*[0-9.]*[doxXsc]|p[1-9]|[Pg][a-zA-Z]|'.'|\{[0-9]+\}|[-+*/m&|^=<>AO!~li?te;]",
                     rest, re.S)
        if not m:
            out.append(re.escape(b))
            i += 1
            continue
        code = m.group(0)
        i += 1 + len(code)
        last = code[-1:]
        if code == b"%":
            out.append(re.escape(b"%"))
        elif code[:1] in (b"p", b"P", b"g", b"'", b"{"):
            continue
        elif last in b"doxX":
            digits = {b"d": b"[0-9]", b"o": b"[0-7]", b"x": b"[0-9a-f]", b"X": b"[0-9A-F]"}[last]
            out.append(b"[ +-]*" + digits + b"+")
        elif last == b"s":
            out.append(b".*?")
        elif last == b"c":
            out.append(b"[\\x00-\\xff]")
        elif code == b"?":
            out.append(b"(?:")
        elif code == b"e":
            out.append(b"|")
        elif code == b";":
            out.append(b")?")
        # %t, %i, %l and the arithmetic give no output
    try:
        return re.compile(b"".join(out), re.S)
    except re.error:
        return re.compile(re.escape(value), re.S)


MOUSE_MODES = [b"\x1b[?1000h", b"\x1b[?1002h", b"\x1b[?1006h", b"\x1b[?1000l", b"\x1b[?1002l",
               b"\x1b[?1006l", b"\x1b[?1003h", b"\x1b[?1003l", b"\x1b[?1005h", b"\x1b[?1005l"]


class OutputScanner:
    """Splits a program's output into the entry's strings, text and what the entry does not describe."""

    def __init__(self, entry):
        self.by_first = collections.defaultdict(list)
        # strings that start with a parameter's character (rep: the character, then how many more)
        self.after_char = []
        for name, value in entry.strings.items():
            if name.startswith("k") or not value:
                continue
            pattern = cap_regex(value)
            if value.startswith(b"%p1%c"):
                self.after_char.append((name, pattern))
            elif value[:1] in (b"%", b"$"):
                for b in range(256):
                    self.by_first[b].append((name, pattern))
            else:
                self.by_first[value[0]].append((name, pattern))
        if "kmous" in entry.strings:
            for mode in MOUSE_MODES:
                self.by_first[ESC].append(("mouse", re.compile(re.escape(mode))))
        # what the line-drawing set is sent as (control bytes, in some entries)
        acsc = entry.strings.get("acsc", b"")
        self.line_set_bytes = set(acsc[1::2])
        # the entry's own attribute strings of the form CSI n m, each one parameter
        self.sgr_parts = [p for n, p in ((n, cap_regex(v)) for n, v in entry.strings.items()
                                         if not n.startswith("k") and v.startswith(b"\x1b[") and v.endswith(b"m"))]

    def merged_sgr(self, sequence):
        """True when CSI a;b;...m is the entry's own attribute strings written as one."""
        m = re.fullmatch(rb"\x1b\[([0-9;:]*)m", sequence)
        if not m or b";" not in m.group(1) or not self.sgr_parts:
            return False
        params = m.group(1).split(b";")
        # ends[i]: the parameters from i on split into strings of the entry
        ends = [False] * len(params) + [True]
        for i in range(len(params) - 1, -1, -1):
            for j in range(i + 1, len(params) + 1):
                if ends[j] and any(p.fullmatch(b"\x1b[" + b";".join(params[i:j]) + b"m") for p in self.sgr_parts):
                    ends[i] = True
                    break
        return ends[0]

    def scan(self, raw, encoding):
        """Returns (text with a NUL where a sequence stood, Counter of problems, Counter of notes)."""
        text = bytearray()
        problems = collections.Counter()
        notes = collections.Counter()
        line_set = False
        i = 0
        while i < len(raw):
            b = raw[i]
            if b < 0x20 or b == 0x7F:
                if line_set and b in self.line_set_bytes:
                    text.append(0x01)
                    i += 1
                    continue
                best, best_name = 0, None
                # a string of the entry must cover the whole escape sequence it starts, not a prefix
                shortest = unknown_sequence_length(raw, i) if b == ESC else 1
                for name, pattern in self.by_first.get(b, ()):
                    m = pattern.match(raw, i)
                    if m and m.end() - i > best and m.end() - i >= shortest:
                        best, best_name = m.end() - i, name
                if best:
                    if best_name == "smacs":
                        line_set = True
                    elif best_name in ("rmacs", "sgr0"):
                        line_set = False
                    text.append(0)
                    i += best
                    continue
                if i > 0 and raw[i - 1] >= 0x20 and text and text[-1] == raw[i - 1]:
                    for name, pattern in self.after_char:
                        m = pattern.match(raw, i - 1)
                        if m:
                            count = re.findall(rb"[0-9]+", raw[i:m.end()])
                            if name == "rep" and count:
                                text.extend(raw[i - 1:i] * min(int(count[-1]), 4096))
                            best = m.end() - i
                            break
                if best:
                    i += best
                    continue
                length = unknown_sequence_length(raw, i)
                sequence = raw[i:i + length]
                if self.merged_sgr(sequence):
                    notes["merged attributes " + show_bytes(sequence)] += 1
                else:
                    problems["undescribed " + show_bytes(sequence)] += 1
                text.append(0)
                i += length
                continue
            if b < 0x80:
                text.append(b)
                i += 1
                continue
            if line_set and b in self.line_set_bytes:
                text.append(0x01)
                i += 1
                continue
            if encoding == "utf-8":
                length = utf8_length(raw, i)
                if length == 0:
                    problems["invalid UTF-8 byte %02X" % b] += 1
                    i += 1
                    continue
                ch = raw[i:i + length].decode("utf-8")
                if 0x80 <= ord(ch) <= 0x9F:
                    problems["C1 control U+%04X" % ord(ch)] += 1
                text.extend(b"\x01")
                i += length
            elif encoding == "latin-1":
                if b <= 0x9F:
                    problems["C1 byte %02X" % b] += 1
                text.append(0x01)
                i += 1
            else:
                problems["non-ASCII byte %02X" % b] += 1
                text.append(0x01)
                i += 1
        return bytes(text), problems, notes


def unknown_sequence_length(raw, i):
    if raw[i] != ESC or i + 1 >= len(raw):
        return 1
    n = raw[i + 1]
    if n == ord("["):
        m = re.compile(rb"\x1b\[[0-?]*[ -/]*[@-~]").match(raw, i)
        return m.end() - i if m else 2
    if n == ord("]"):
        m = re.compile(rb"\x1b\][^\x07\x1b]*(\x07|\x1b\\)").match(raw, i)
        return m.end() - i if m else 2
    if n in (ord("("), ord(")"), ord("#"), ord("%")) and i + 2 < len(raw):
        return 3
    return 2


def utf8_length(raw, i):
    b = raw[i]
    length = 2 if 0xC2 <= b <= 0xDF else 3 if 0xE0 <= b <= 0xEF else 4 if 0xF0 <= b <= 0xF4 else 0
    if not length or i + length > len(raw):
        return 0
    try:
        raw[i:i + length].decode("utf-8")
    except UnicodeDecodeError:
        return 0
    return length


def show_bytes(data):
    out = []
    for b in data:
        if b == ESC:
            out.append("\\E")
        elif b < 0x20:
            out.append("^" + chr(b + 0x40))
        elif b == 0x7F:
            out.append("^?")
        elif b >= 0x80:
            out.append("\\x%02X" % b)
        else:
            out.append(chr(b))
    return "".join(out)


def summarise(problems, limit=3):
    items = problems.most_common()
    parts = ["%s x%d" % (k, v) if v > 1 else k for k, v in items[:limit]]
    if len(items) > limit:
        parts.append("+%d kinds more" % (len(items) - limit))
    return ", ".join(parts)


# ---------------------------------------------------------------------------------------------------------
# a small terminal of the entry's own strings, for the types tmux cannot show


def tparm(value, *args):
    """Expands a terminfo string with integer parameters (the parameter language, as terminfo(5) says)."""
    params = list(args) + [0] * (9 - len(args))
    out, stack, variables = bytearray(), [], {}
    pop = lambda: stack.pop() if stack else 0
    i = 0
    while i < len(value):
        c = value[i]
        if c != 0x25:
            out.append(c)
            i += 1
            continue
        i += 1
        if i >= len(value):
            break
        op = chr(value[i])
        i += 1
        if op == "%":
            out.append(0x25)
        elif op == "p":
            stack.append(params[value[i] - 0x31] if 0x31 <= value[i] <= 0x39 else 0)
            i += 1
        elif op == "P":
            variables[value[i]] = pop()
            i += 1
        elif op == "g":
            stack.append(variables.get(value[i], 0))
            i += 1
        elif op == "'":
            stack.append(value[i])
            i += 2
        elif op == "{":
            end = value.find(b"}", i)
            stack.append(int(value[i:end] or b"0"))
            i = end + 1
        elif op == "i":
            params[0] += 1
            params[1] += 1
        elif op in "+-*/m&|^=<>AO":
            b, a = pop(), pop()
            stack.append({"+": lambda: a + b, "-": lambda: a - b, "*": lambda: a * b,
                          "/": lambda: int(a / b) if b else 0, "m": lambda: a % b if b else 0,
                          "&": lambda: a & b, "|": lambda: a | b, "^": lambda: a ^ b,
                          "=": lambda: int(a == b), "<": lambda: int(a < b), ">": lambda: int(a > b),
                          "A": lambda: int(bool(a and b)), "O": lambda: int(bool(a or b))}[op]())
        elif op == "!":
            stack.append(int(not pop()))
        elif op == "~":
            stack.append(~pop())
        elif op == "l":
            stack.append(0)
        elif op == "t":
            if not pop():
                i = skip_branch(value, i, stop_at_else=True)
        elif op == "e":
            i = skip_branch(value, i, stop_at_else=False)
        elif op in "?;":
            pass
        elif op == "c":
            out.append(pop() & 0xFF)
        else:
            m = re.match(rb":?[-+# ]*[0-9.]*[doxXs]", value[i - 1:])
            if not m:
                continue
            spec = m.group(0).lstrip(b":").decode()
            i += len(m.group(0)) - 1
            n = pop()
            out.extend(("%" + (spec[:-1] + "d" if spec.endswith("s") else spec)) .__mod__(n).encode())
    return bytes(out)


def skip_branch(value, i, stop_at_else):
    """The position after the %e (when wanted) or %; that ends the branch starting at i."""
    depth = 0
    while i < len(value) - 1:
        if value[i] == 0x25:
            op = chr(value[i + 1])
            if op == "?":
                depth += 1
            elif op == ";":
                if depth == 0:
                    return i + 2
                depth -= 1
            elif op == "e" and depth == 0 and stop_at_else:
                return i + 2
            i += 2
        else:
            i += 1
    return len(value)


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


# ---------------------------------------------------------------------------------------------------------
# the programs, as the checks see them


class Program:
    def __init__(self, name, path, page_rows, save_key, exit_key, exit_name):
        self.name, self.path = name, path
        self.page_rows, self.save_key, self.exit_key, self.exit_name = page_rows, save_key, exit_key, exit_name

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

    def check_layout(self, lines, data):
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
        if len(bar) not in (COLS - 1, COLS) or len(set(bar)) != 1 or bar[0] == " ":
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

    def check_layout(self, lines, data):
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


# ---------------------------------------------------------------------------------------------------------
# one run in a tmux pane


class Pane:
    def __init__(self, workdir, label):
        self.dir = workdir
        # a server of its own, its socket in the scratch folder: nothing is left behind in tmux's folder
        self.socket = os.path.join(workdir, "tmux.socket")
        self.session = "matrix-" + label

    def tmux(self, *args, check=False):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null"] + list(args),
                              capture_output=True, text=True, timeout=10, check=check,
                              env=tmux_env())

    def start(self, argv, env):
        script = os.path.join(self.dir, "run.sh")
        with open(script, "w") as f:
            f.write("cd %s || exit 1\n" % shell_quote(self.dir))
            f.write("while [ ! -e go ]; do sleep 0.02; done\n")
            f.write("stty -g > stty.before\n")
            f.write("env -i %s %s 2> stderr.txt\n" % (
                " ".join(shell_quote("%s=%s" % kv) for kv in env.items()),
                " ".join(shell_quote(a) for a in argv)))
            f.write("echo $? > status\n")
            f.write("stty -g > stty.after\n")
            f.write(": > done\n")
            f.write("exec sleep 60\n")
        self.tmux("new-session", "-d", "-s", self.session, "-x", str(COLS), "-y", str(ROWS),
                  "bash --noprofile --norc " + shell_quote(script), check=True)
        self.tmux("pipe-pane", "-o", "-t", self.session, "cat > " + shell_quote(self.path("raw.bin")),
                  check=True)
        time.sleep(0.15)
        open(self.path("go"), "w").close()

    def path(self, name):
        return os.path.join(self.dir, name)

    def send(self, data):
        if data:
            self.tmux("send-keys", "-t", self.session, "-H", *["%02x" % b for b in data])

    def capture(self):
        """The pane's rows as text, tmux's line-drawing cells given as the glyphs they show."""
        return [decode_capture_line(line) for line in self.capture_with_attributes()]

    def capture_with_attributes(self):
        out = self.tmux("capture-pane", "-e", "-p", "-t", self.session).stdout
        return out.split("\n")[:ROWS]

    def ended(self):
        return os.path.exists(self.path("done"))

    def raw(self):
        try:
            with open(self.path("raw.bin"), "rb") as f:
                return f.read()
        except OSError:
            return b""

    def read(self, name):
        try:
            with open(self.path(name)) as f:
                return f.read().strip()
        except OSError:
            return None

    def wait_quiet(self, limit=5.0, quiet=0.25):
        """Waits for the output to stop growing (the frame drawn)."""
        deadline = time.time() + limit
        size, since = -1, time.time()
        while time.time() < deadline:
            now = len(self.raw())
            if now != size:
                size, since = now, time.time()
            elif now > 0 and time.time() - since >= quiet:
                return
            if self.ended() and time.time() - since >= 0.1:
                return
            time.sleep(0.03)

    def close(self):
        self.tmux("kill-server")


# The DEC special graphics set, as tmux draws its line-drawing cells.
DEC_GRAPHICS = dict(zip("`afgjklmnopqrstuvwxyz{|}~0h",
                        "\u25c6\u2592\u00b0\u00b1\u2518\u2510\u250c\u2514\u253c\u23ba\u23bb\u2500\u23bc\u23bd"
                        "\u251c\u2524\u2534\u252c\u2502\u2264\u2265\u03c0\u2260\u00a3\u00b7\u2588\u2591"))


def xterm_colour(n):
    """The RGB of colour n of xterm's 256, as tmux's -e capture names them."""
    base = [(0, 0, 0), (205, 0, 0), (0, 205, 0), (205, 205, 0), (0, 0, 238), (205, 0, 205), (0, 205, 205),
            (229, 229, 229), (127, 127, 127), (255, 0, 0), (0, 255, 0), (255, 255, 0), (92, 92, 255),
            (255, 0, 255), (0, 255, 255), (255, 255, 255)]
    if n < 16:
        return base[n]
    if n < 232:
        n -= 16
        level = lambda v: 0 if v == 0 else 55 + 40 * v
        return (level(n // 36), level(n // 6 % 6), level(n % 6))
    grey = 8 + 10 * (n - 232)
    return (grey, grey, grey)


def colours_at(lines, row, column):
    """(foreground, background) RGB of a cell of a capture-pane -e capture; None for the default.
    The attributes run on from line to line, as the capture gives them only where they change."""
    fg = bg = None
    reverse = False
    line = "\n".join(lines[:row + 1])
    visible = 0
    i = 0
    line_start = line.rfind("\n") + 1 if row else 0
    while i < len(line):
        if line[i] == "\n":
            i += 1
            continue
        m = re.match(r"\x1b\[([0-9;:]*)m", line[i:])
        if m:
            codes = [int(c or 0) for c in re.split("[;:]", m.group(1))] or [0]
            k = 0
            while k < len(codes):
                c = codes[k]
                if c == 0:
                    fg = bg = None
                    reverse = False
                elif c == 7:
                    reverse = True
                elif c == 27:
                    reverse = False
                elif 30 <= c <= 37 or 90 <= c <= 97:
                    fg = xterm_colour(c - 30 if c < 90 else c - 82)
                elif 40 <= c <= 47 or 100 <= c <= 107:
                    bg = xterm_colour(c - 40 if c < 100 else c - 92)
                elif c in (39, 49):
                    fg, bg = (None, bg) if c == 39 else (fg, None)
                elif c in (38, 48) and k + 1 < len(codes):
                    if codes[k + 1] == 5 and k + 2 < len(codes):
                        colour, k = xterm_colour(codes[k + 2] & 0xFF), k + 2
                    elif codes[k + 1] == 2 and k + 4 < len(codes):
                        colour, k = tuple(codes[k + 2:k + 5]), k + 4
                    else:
                        colour = None
                    fg, bg = (colour, bg) if c == 38 else (fg, colour)
                k += 1
            i += m.end()
            continue
        if line[i] in "\x0e\x0f":
            i += 1
            continue
        if i >= line_start:
            if visible == column:
                return (bg, fg) if reverse else (fg, bg)
            visible += 1
        i += 1
    return (bg, fg) if reverse else (fg, bg)


def contrast(a, b):
    def luminance(rgb):
        channel = [v / 255 for v in rgb]
        channel = [c / 12.92 if c <= 0.03928 else ((c + 0.055) / 1.055) ** 2.4 for c in channel]
        return 0.2126 * channel[0] + 0.7152 * channel[1] + 0.0722 * channel[2]
    la, lb = sorted((luminance(a), luminance(b)), reverse=True)
    return (la + 0.05) / (lb + 0.05)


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


def tmux_env():
    env = {k: v for k, v in os.environ.items() if not k.startswith("TMUX")}
    env["LANG"] = env["LC_ALL"] = "C.UTF-8"
    return env


def shell_quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def wait_change(pane, path, before, limit=2.5):
    deadline = time.time() + limit
    while time.time() < deadline:
        now = read_file(path)
        if now != before:
            time.sleep(0.05)
            return read_file(path)
        if pane.ended():
            return now
        time.sleep(0.02)
    return read_file(path)


def changed_offsets(a, b):
    return [i for i in range(min(len(a), len(b))) if a[i] != b[i]]


STEPS = [("Right", ["kcuf1"], 1, 0x11), ("Down", ["kcud1"], 16, 0x33), ("Left Left", ["kcub1", "kcub1"], -2, 0x22),
         ("Up", ["kcuu1"], -16, 0x44), ("PgDn", ["knp"], "page", 0x55), ("PgUp", ["kpp"], "-page", 0x66)]


def run_case(program, entry, term, locale, workdir, label, tmux_screen):
    result = {"screen": "?", "keys": "?", "edit": "?", "exit": "?"}
    os.makedirs(workdir, exist_ok=True)
    target = os.path.join(workdir, "f.bin")
    data = bytes(pattern_byte(i) for i in range(16 * FILE_ROWS))
    with open(target, "wb") as f:
        f.write(data)
    env = {"PATH": "/usr/local/bin:/usr/bin:/bin", "HOME": workdir, "TERM": term, "LANG": locale["LANG"]}
    if locale.get("LOCPATH"):
        env["LOCPATH"] = locale["LOCPATH"]
    pane = Pane(workdir, label)
    try:
        pane.start([program.path, "f.bin"], env)
        pane.wait_quiet()
        first_frame_raw = len(pane.raw())
        screen_problems = []
        if pane.ended():
            status = pane.read("status")
            message = (pane.read("stderr.txt") or "").splitlines()
            why = "ended at start, status %s%s" % (status, (": " + message[-1][:70]) if message else "")
            result.update(screen=why, keys="n/a (not running)", edit="n/a (not running)")
            result["exit"] = exit_verdict(pane, program, ended_early="at start")
            raw_problems = scan_raw(pane.raw(), entry, locale)
            if raw_problems:
                result["screen"] += "; raw: " + raw_problems
            return result
        screen_notes = set()
        if tmux_screen:
            attributed = pane.capture_with_attributes()
            lines = [decode_capture_line(line) for line in attributed]
            keep_lines(workdir, "tmux-first.txt", lines)
            problems, notes = program.check_layout(lines, data)
            screen_problems += ["first frame: " + p for p in problems]
            if hasattr(program, "check_colours"):
                screen_problems += ["tmux: " + p for p in program.check_colours(attributed)]
            screen_notes.update(notes)

        expected = bytearray(data)
        after_edits_raw = None
        ended_on = None
        pos = 0
        key_notes = []
        position_known = True
        for name, caps, move, digit in STEPS:
            missing = [c for c in caps if c not in entry.strings]
            if missing:
                key_notes.append("%s: no %s in entry" % (name, missing[0]))
                continue
            if pane.ended():
                break
            before = read_file(target)
            for cap in caps:
                for _ in range(program.nibbles if cap in ("kcuf1", "kcub1") else 1):
                    pane.send(entry.strings[cap])
                    time.sleep(0.08)
            pane.send(b"%02X" % digit)
            if program.save_key:
                time.sleep(0.05)
                pane.send(program.save_key)
            after = wait_change(pane, target, before)
            if pane.ended():
                key_notes.append("%s: the program ended on it (status %s)" % (name, pane.read("status")))
                ended_on = name
                position_known = False
                break
            step = program.page_rows * 16 if move == "page" else -program.page_rows * 16 if move == "-page" else move
            want = pos + step
            changes = changed_offsets(before, after)
            if changes == [want] and after[want] == digit:
                expected[want] = digit
                pos = want + 1
                continue
            if not changes:
                key_notes.append("%s: nothing written (cursor lost)" % name)
                position_known = False
                break
            if len(changes) == 1:
                at = changes[0]
                key_notes.append("%s: byte landed at 0x%X, not %s" % (
                    name, at, "0x%X" % want if want >= 0 else "before the file's start"))
                expected[at] = after[at]
                pos = at + 1
                continue
            key_notes.append("%s: %d bytes changed (0x%X...)" % (name, len(changes), changes[0]))
            expected = bytearray(after)
            position_known = False
            break
        result["keys"] = "ok" if not key_notes else "; ".join(key_notes)

        if pane.ended():
            result["edit"] = "n/a (program ended)"
        else:
            before = read_file(target)
            pane.send(b"41")
            if program.save_key:
                time.sleep(0.05)
                pane.send(program.save_key)
            after = wait_change(pane, target, before)
            changes = changed_offsets(before, after)
            notes = []
            if len(after) != len(data):
                notes.append("file length %d, not %d" % (len(after), len(data)))
            if changes == [pos] and after[pos] == 0x41 and position_known:
                expected[pos] = 0x41
            elif len(changes) == 1 and after[changes[0]] == 0x41:
                expected[changes[0]] = 0x41
                notes.append("41 landed at 0x%X%s" % (
                    changes[0], "" if not position_known else ", not 0x%X" % pos))
            elif not changes:
                notes.append("nothing written")
            else:
                notes.append("%d bytes changed at 0x%X..." % (len(changes), changes[0]))
            whole = changed_offsets(expected, after)
            if whole and not notes:
                notes.append("file differs from the keys' result at 0x%X" % whole[0])
            result["edit"] = "ok" if not notes else "; ".join(notes)
            if not pane.ended():
                pane.wait_quiet(limit=1.0, quiet=0.15)
                after_edits_raw = len(pane.raw())
                if tmux_screen:
                    lines = pane.capture()
                    keep_lines(workdir, "tmux-after.txt", lines)
                    problems, notes = program.check_layout(lines, after)
                    screen_problems += ["after edits: " + p for p in problems]
                    screen_notes.update(notes)

        result["exit"] = exit_verdict(pane, program, ended_early=("on " + ended_on) if ended_on else None)
        raw = pane.raw()
        # once it ended early the keys still sent were echoed by the terminal: the screen is not its own
        if pane.ended() and not ended_on:
            left = given_back_problems(pane, entry, locale, raw, tmux_screen)
            if left:
                result["exit"] = ("" if result["exit"] == "ok" else result["exit"] + "; ") + "; ".join(left)
        model = ScreenModel(entry, locale["encoding"])
        model.feed(raw[:first_frame_raw])
        keep_lines(workdir, "model-first.txt", model.lines())
        problems, notes = program.check_layout(model.lines(), data)
        screen_notes.update(notes)
        model_problems = ["first frame: " + p for p in problems]
        if after_edits_raw is not None:
            model.feed(raw[first_frame_raw:after_edits_raw])
            keep_lines(workdir, "model-after.txt", model.lines())
            problems, notes = program.check_layout(model.lines(), read_file(target))
            screen_notes.update(notes)
            model_problems += ["after edits: " + p for p in problems]
        if model_problems:
            screen_problems.append("model: " + "; ".join(model_problems))
        scanner = OutputScanner(entry)
        _, problems, notes = scanner.scan(raw, locale["encoding"])
        first_text, _, _ = scanner.scan(raw[:first_frame_raw], locale["encoding"])
        raw_notes = []
        if problems:
            raw_notes.append(summarise(problems))
        raw_notes += check_raw_rows(program, first_text, data, program.page_rows)
        if raw_notes:
            screen_problems.append("raw: " + "; ".join(raw_notes))
        result["screen"] = "ok" if not screen_problems else "; ".join(screen_problems)
        if notes or screen_notes:
            result["screen"] += " (note: %s)" % ", ".join(
                sorted(screen_notes) + ([summarise(notes)] if notes else []))
        return result
    except Exception as error:  # a broken run is one line of the table, not the end of the matrix
        result["screen"] = "run failed: %s" % error
        return result
    finally:
        pane.close()


def given_back_problems(pane, entry, locale, raw, tmux_screen):
    """After the end the screen must be as it was (blank here) and the cursor visible."""
    problems = []
    time.sleep(0.1)
    screens = [("model", ScreenModel(entry, locale["encoding"]))]
    screens[0][1].feed(raw)
    screens[0] = ("model", screens[0][1].lines())
    if tmux_screen:
        screens.append(("tmux", pane.capture()))
    for name, lines in screens:
        written = [n for n, line in enumerate(lines) if line.strip()]
        if written:
            problems.append("%s: %d rows left on the screen (row %d: %r)" % (
                name, len(written), written[0], lines[written[0]].strip()[:20]))
    hide = entry.strings.get("civis")
    if hide:
        last_hide = raw.rfind(re.sub(rb"\$<[0-9.*/]*>", b"", hide))
        shows = [raw.rfind(re.sub(rb"\$<[0-9.*/]*>", b"", entry.strings[n])) for n in ("cnorm", "cvvis")
                 if entry.strings.get(n)]
        if last_hide >= 0 and (not shows or max(shows) < last_hide):
            problems.append("cursor left hidden")
    return problems


def keep_lines(workdir, name, lines):
    with open(os.path.join(workdir, name), "w") as f:
        f.write("\n".join(lines) + "\n")


def scan_raw(raw, entry, locale):
    _, problems, _ = OutputScanner(entry).scan(raw, locale["encoding"])
    return summarise(problems)


def exit_verdict(pane, program, ended_early=None):
    if not ended_early:
        pane.send(program.exit_key)
        deadline = time.time() + 3.0
        while not pane.ended() and time.time() < deadline:
            time.sleep(0.03)
        if not pane.ended():
            return "still running 3 s after %s" % program.exit_name
    notes = []
    status = pane.read("status")
    if status != "0":
        notes.append("status %s" % status)
    before, after = pane.read("stty.before"), pane.read("stty.after")
    if before != after:
        notes.append("termios differ after (%s)" % termios_difference(before, after))
    message = pane.read("stderr.txt")
    if ended_early:
        return "ended %s with status %s; termios %s" % (
            ended_early, status, "unchanged" if before == after else "changed (%s)" % termios_difference(before, after))
    if message:
        notes.append("stderr: %r" % message.splitlines()[-1][:60])
    return "ok" if not notes else "; ".join(notes)


def termios_difference(before, after):
    if not before or not after:
        return "no stty -g"
    a, b = before.split(":"), after.split(":")
    names = ["iflag", "oflag", "cflag", "lflag"] + ["cc%d" % i for i in range(64)]
    diffs = ["%s %s->%s" % (names[i] if i < len(names) else i, x, y) for i, (x, y) in enumerate(zip(a, b)) if x != y]
    return ", ".join(diffs[:3]) or "lengths differ"


# ---------------------------------------------------------------------------------------------------------
# locales


def find_locales(scratch, wanted):
    available = subprocess.run(["locale", "-a"], capture_output=True, text=True).stdout.split()
    norm = {a.lower().replace("-", ""): a for a in available}
    locales = []
    for which in wanted:
        if which == "utf8":
            name = next((norm[k] for k in ("c.utf8", "en_us.utf8") if k in norm), None)
            locales.append({"label": name or "C.UTF-8", "LANG": name or "C.UTF-8", "encoding": "utf-8",
                            "skip": None if name else "no UTF-8 locale (locale -a)"})
        elif which == "c":
            locales.append({"label": "C", "LANG": "C", "encoding": "ascii", "skip": None})
        elif which == "latin1":
            name = next((a for k, a in norm.items() if k.endswith(("iso88591", "latin1"))), None)
            if name:
                locales.append({"label": name, "LANG": name, "encoding": "latin-1", "skip": None})
                continue
            path = os.path.join(scratch, "locales")
            os.makedirs(path, exist_ok=True)
            made = subprocess.run(["localedef", "-i", "pt_BR", "-f", "ISO-8859-1",
                                   os.path.join(path, "pt_BR.ISO-8859-1")], capture_output=True, text=True)
            ok = os.path.isdir(os.path.join(path, "pt_BR.ISO-8859-1"))
            locales.append({"label": "pt_BR.ISO-8859-1", "LANG": "pt_BR.ISO-8859-1", "LOCPATH": path,
                            "encoding": "latin-1",
                            "skip": None if ok else "no Latin-1 locale: localedef failed: %s" % (
                                made.stderr.strip().splitlines() or ["?"])[-1]})
    return locales


def tmux_can_show(term, entry, locale):
    if term in RAW_ONLY_TYPES or not entry.strings.get("cup", b"").startswith(b"\x1b["):
        return False
    # tmux reads a pane's output as UTF-8 (or drops the high bytes): a Latin-1 screen cannot be read back
    if locale["encoding"] == "latin-1":
        return False
    # outside UTF-8 the lines come from the entry's line-drawing set: tmux has only the DEC one
    if locale["encoding"] != "utf-8" and entry.strings.get("smacs") not in (b"\x1b(0", b"\x0e"):
        return False
    return True


# ---------------------------------------------------------------------------------------------------------


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(prog="terminal-matrix.sh",
                                     description="Terminal types x locales check of zarviko (and hexedit).")
    parser.add_argument("--zarviko", default=os.path.join(os.path.dirname(here), "build", "zarviko"),
                        help="the program to check (default: build/zarviko of this tree)")
    parser.add_argument("--hexedit", default=shutil.which("hexedit") or "", help="hexedit to run beside it")
    parser.add_argument("--no-hexedit", action="store_true", help="run zarviko alone")
    parser.add_argument("--out", help="also write the table to this file")
    parser.add_argument("--types", help="comma-separated terminal types (default: the built-in list)")
    parser.add_argument("--locales", default="utf8,c,latin1", help="any of utf8, c, latin1")
    parser.add_argument("--jobs", type=int, default=min(12, os.cpu_count() or 4), help="runs at a time")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder (its path is printed)")
    args = parser.parse_args()

    for tool in ("tmux", "infocmp"):
        if not shutil.which(tool):
            sys.exit("terminal-matrix: %s is needed" % tool)
    if not os.access(args.zarviko, os.X_OK):
        sys.exit("terminal-matrix: no program at %s (build it with make, or give --zarviko)" % args.zarviko)

    programs = [Zarviko(os.path.abspath(args.zarviko))]
    if not args.no_hexedit:
        if args.hexedit and os.access(args.hexedit, os.X_OK):
            programs.append(Hexedit(os.path.abspath(args.hexedit)))
        else:
            print("terminal-matrix: no hexedit; running zarviko alone", file=sys.stderr)

    if args.types:
        types = [t for t in args.types.split(",") if t]
    else:
        direct = set()
        for folder in ("/usr/share/terminfo", "/lib/terminfo", "/etc/terminfo"):
            if os.path.isdir(folder):
                for sub in os.listdir(folder):
                    if os.path.isdir(os.path.join(folder, sub)):
                        direct.update(n for n in os.listdir(os.path.join(folder, sub)) if n.endswith("-direct"))
        types = TYPES + sorted(direct) + RAW_ONLY_TYPES

    scratch = tempfile.mkdtemp(prefix="terminal-matrix-")
    locales = find_locales(scratch, [w for w in args.locales.split(",") if w])
    entries = {t: read_entry(t) for t in types}

    rows = {}
    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=args.jobs) as pool:
        for ti, term in enumerate(types):
            for li, locale in enumerate(locales):
                for program in programs:
                    key = (ti, li, program.name)
                    entry = entries[term]
                    if entry is None:
                        rows[key] = ("-", dict.fromkeys(("screen", "keys", "edit", "exit"),
                                                        "skipped: no terminfo entry"))
                        continue
                    if locale["skip"]:
                        rows[key] = ("-", dict.fromkeys(("screen", "keys", "edit", "exit"),
                                                        "skipped: " + locale["skip"]))
                        continue
                    how = "tmux+model+raw" if tmux_can_show(term, entry, locale) else "model+raw"
                    label = "%d-%d-%s-%d" % (ti, li, program.name, os.getpid())
                    workdir = os.path.join(scratch, label)
                    future = pool.submit(run_case, program, entry, term, locale, workdir, label, how.startswith("tmux"))
                    jobs.append((key, how, future))
        for key, how, future in jobs:
            rows[key] = (how, future.result())

    header = ("type", "locale", "program", "screen by", "screen", "keys", "edit", "exit")
    lines = []
    for ti, term in enumerate(types):
        for li, locale in enumerate(locales):
            for program in programs:
                how, r = rows[(ti, li, program.name)]
                lines.append((term, locale["label"], program.name, how, r["screen"], r["keys"], r["edit"], r["exit"]))
    widths = [max(len(h), *(len(l[i]) for l in lines)) for i, h in enumerate(header[:4])]
    out = []
    out.append("zarviko: %s" % programs[0].path)
    out.append("file: %d bytes; keys Right, Down, Left Left, Up, PgDn, PgUp as the entry names them, each then "
               "two hex digits; edit \"41\"; exit Esc (hexedit: Ctrl+X)" % (16 * FILE_ROWS))
    out.append("hexedit: Right and Left move half a byte there, so each is sent twice; Ctrl+W saves after each step")
    out.append("screen by: tmux = tmux's capture; model = a terminal of the entry's own strings fed the output; "
               "raw = the output's bytes (tmux only where it can show the type: not for vt52, wy50, sun, cons25, dumb, "
               "Latin-1, which it cannot decode, or a line-drawing set other than DEC's outside UTF-8)")
    out.append("")

    def fmt(cols):
        return "  ".join(c.ljust(widths[i]) for i, c in enumerate(cols[:4])) + "  " + \
            " | ".join("%s: %s" % (header[4 + i], c) for i, c in enumerate(cols[4:]))
    out.append("  ".join(h.ljust(widths[i]) for i, h in enumerate(header[:4])) + "  results")
    out += [fmt(l) for l in lines]
    table = "\n".join(out) + "\n"
    sys.stdout.write(table)
    sys.stdout.flush()
    if args.out:
        with open(args.out, "w") as f:
            f.write(table)
    if args.keep:
        print("scratch: %s" % scratch, file=sys.stderr)
    else:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
