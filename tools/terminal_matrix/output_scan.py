"""A program's output split into its terminal's strings, text and what the entry does not describe."""
import collections
import re

from .terminfo_entry import cap_regex


ESC = 0x1B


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
        # csr of the ANSI form with its parameters left out: the whole screen, whatever its size
        if entry.strings.get("csr") == b"\x1b[%i%p1%d;%p2%dr":
            self.by_first[ESC].append(("csr", re.compile(re.escape(b"\x1b[r"))))
        if "kmous" in entry.strings:
            for mode in MOUSE_MODES:
                self.by_first[ESC].append(("mouse", re.compile(re.escape(mode))))
        # what the line-drawing set is sent as (control bytes, in some entries)
        acsc = entry.strings.get("acsc", b"")
        self.line_set_bytes = set(acsc[1::2])
        # an entry without smacs has its set always on: its bytes outside printable ASCII are lines
        # (outside UTF-8)
        self.always_line_bytes = set() if entry.strings.get("smacs") else {
            b for b in self.line_set_bytes if not 0x20 <= b <= 0x7E}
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
        # (in UTF-8 the high bytes are text)
        always = self.always_line_bytes if encoding != "utf-8" else set()
        i = 0
        while i < len(raw):
            b = raw[i]
            if b < 0x20 or b == 0x7F:
                if (line_set and b in self.line_set_bytes) or b in always:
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
            if (line_set and b in self.line_set_bytes) or b in always:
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
