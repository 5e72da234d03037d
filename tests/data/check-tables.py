#!/usr/bin/env python3
"""Compares the reference tables beside this script with their sources on this machine: the cp850 column
with Python's cp850 codec and the character names with unicodedata, the key sequences with infocmp.
Prints each difference and exits 1 if there is any. Not run by the tests: another ncurses version may
describe a terminal differently, and that is no fault of the program."""
import pathlib
import subprocess
import sys
import unicodedata

here = pathlib.Path(__file__).resolve().parent
differences = 0


def differ(text):
    global differences
    differences += 1
    print(text)


def rows(name):
    for line in (here / name).read_text(encoding="utf-8").splitlines():
        if line and not line.startswith("#"):
            yield line.split("\t")


for code, unicode, glyph, source, name in rows("cp850-glyphs.tsv"):
    char = chr(int(unicode[2:], 16))
    if source == "cp850-codec" and bytes([int(code)]).decode("cp850") != char:
        differ(f"cp850 {code}: table {unicode}, codec U+{ord(bytes([int(code)]).decode('cp850')):04X}")
    if unicodedata.name(char, "?") != name:
        differ(f"cp850 {code}: table name {name!r}, unicodedata {unicodedata.name(char, '?')!r}")
    if glyph != ("(nbsp)" if char == "\u00a0" else char):
        differ(f"cp850 {code}: glyph column {glyph!r} is not U+{ord(char):04X}")

header = next(line for line in (here / "terminal-keys.tsv").read_text().splitlines() if line.startswith("# key\t"))
terminals = header.split("\t")[3:]
capabilities = {}
for terminal in terminals:
    entry = subprocess.run(["infocmp", "-1", "-x", terminal], capture_output=True, text=True, check=True).stdout
    capabilities[terminal] = dict(
        line.strip()[:-1].split("=", 1) for line in entry.splitlines() if "=" in line and line.endswith(",")
    )
for key, _code, cap, *sequences in rows("terminal-keys.tsv"):
    for terminal, sequence in zip(terminals, sequences):
        found = capabilities[terminal].get(cap, "-")
        if found != sequence:
            differ(f"{key} ({cap}) on {terminal}: table {sequence}, infocmp {found}")

print(f"{differences} differences")
sys.exit(1 if differences else 0)
