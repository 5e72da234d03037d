"""A terminal's terminfo entry, read through infocmp, and its parameter language."""
import re
import subprocess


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
            conversion = m.group(0).lstrip(b":").decode()
            if conversion.endswith("s"):
                conversion = conversion[:-1] + "d"  # no string parameters here
            i += len(m.group(0)) - 1
            out.extend((("%" + conversion) % pop()).encode())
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
