"""Runs a byte editor (zarviko, and hexedit beside it) under many terminal types and locales.

Usage: tools/terminal-matrix.sh [--zarviko PATH] [--hexedit PATH|--no-hexedit] [--out FILE]
                                [--types a,b,...] [--locales utf8,c,latin1] [--jobs N]

Each (terminal type, locale, program) runs in a tmux pane of 80 x 25 on a scratch file of 1600 bytes,
with TERM set to the type, from a wrapper that saves `stty -g` before and after, and gets one line:
  screen  the first frame and the frame after the edits, read three ways:
          tmux   tmux's own capture (capture-pane -e -N, its line-drawing cells as glyphs, its reverse-video
                 cells marked), for the types it can show (ANSI/xterm-like, UTF-8 or C with DEC line drawing);
          model  a small terminal driven by the type's own terminfo strings (cup, hpa/vpa, csr, ind/ri,
                 indn/rin, el, ed, il/dl, ich/dch, ech, rep, am/xenl, smacs/acsc, rev/smso/rmso/sgr/sgr0,
                 smcup/rmcup...), fed the bytes the program
                 wrote (tmux pipe-pane), for every type: the only screen for vt52, wy50, sun, cons25, dumb;
          raw    those bytes: every escape or control byte must be a string of the entry (the xterm
                 mouse modes counted where the entry has kmous; CSI a;b m made of the entry's own attribute
                 strings is only noted), text valid for the locale, and the first frame's offsets in order
                 each followed by its 16 cells.
          tmux and model check the layout: zarviko's row 0, 23 rows of offset, 16 cells equal to the
          file and separator, and the bar (full blocks, or reverse-video blanks: plain blanks are a
          fault); hexedit's 24 rows and status line.  tmux also gives the
          colours: zarviko's rows' text must stand out from their ground (contrast 3 or more).
  scroll  after the first frame, Down from the page's first row to its last and 3 more (the page must
          then start 3 rows on, the cursor on its last screen row), then Up as many times (the page at the
          file's start again, the cursor on its first row): tmux's screen and the model's, each row's
          offset and cells against the file, and the cursor's row.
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
--self-test checks the checker itself (the model's scrolling and attributes, the capture's reverse
video, the bar rule) and runs nothing else.
A by-hand check, not a test: it needs tmux, infocmp and, for the Latin-1 column, localedef.
"""
import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

from .layout import Hexedit, Zarviko
from .run_case import FILE_ROWS, run_case
from .terminfo_entry import read_entry


TYPES = ["xterm", "xterm-256color", "xterm-mono", "screen", "tmux-256color", "linux", "vt100", "vt220",
         "ansi", "rxvt-unicode-256color", "st-256color", "alacritty", "kitty", "foot", "putty-256color",
         "konsole-256color", "ms-terminal", "Eterm-color"]


RAW_ONLY_TYPES = ["vt52", "wy50", "sun", "cons25", "dumb"]


COLUMNS = ("screen", "scroll", "keys", "edit", "exit")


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


def main():
    repository = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    parser = argparse.ArgumentParser(prog="terminal-matrix.sh",
                                     description="Terminal types x locales check of zarviko (and hexedit).")
    parser.add_argument("--zarviko", default=os.path.join(repository, "build", "zarviko"),
                        help="the program to check (default: build/zarviko of this tree)")
    parser.add_argument("--hexedit", default=shutil.which("hexedit") or "", help="hexedit to run beside it")
    parser.add_argument("--no-hexedit", action="store_true", help="run zarviko alone")
    parser.add_argument("--out", help="also write the table to this file")
    parser.add_argument("--types", help="comma-separated terminal types (default: the built-in list)")
    parser.add_argument("--locales", default="utf8,c,latin1", help="any of utf8, c, latin1")
    parser.add_argument("--jobs", type=int, default=min(12, os.cpu_count() or 4), help="runs at a time")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder (its path is printed)")
    parser.add_argument("--self-test", action="store_true",
                        help="check the checker (its screen model, capture reading and bar rule) and stop")
    args = parser.parse_args()
    if args.self_test:
        import unittest
        suite = unittest.defaultTestLoader.loadTestsFromName("terminal_matrix.self_test")
        sys.exit(0 if unittest.TextTestRunner(verbosity=1).run(suite).wasSuccessful() else 1)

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
                        rows[key] = ("-", dict.fromkeys(COLUMNS,
                                                        "skipped: no terminfo entry"))
                        continue
                    if locale["skip"]:
                        rows[key] = ("-", dict.fromkeys(COLUMNS,
                                                        "skipped: " + locale["skip"]))
                        continue
                    how = "tmux+model+raw" if tmux_can_show(term, entry, locale) else "model+raw"
                    label = "%d-%d-%s-%d" % (ti, li, program.name, os.getpid())
                    workdir = os.path.join(scratch, label)
                    future = pool.submit(run_case, program, entry, term, locale, workdir, label, how.startswith("tmux"))
                    jobs.append((key, how, future))
        for key, how, future in jobs:
            rows[key] = (how, future.result())

    header = ("type", "locale", "program", "screen by") + COLUMNS
    lines = []
    for ti, term in enumerate(types):
        for li, locale in enumerate(locales):
            for program in programs:
                how, r = rows[(ti, li, program.name)]
                lines.append((term, locale["label"], program.name, how) + tuple(r[c] for c in COLUMNS))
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
