#!/usr/bin/env python3
"""order-session-code.py: writes src/session_code.ld, the list of the functions a session runs.

The kernel maps a program's text in blocks of 64 KiB around each page that runs, so the text resident in
a session is every block holding a function the session runs. The linker lays those functions out first,
side by side (src/session_code.ld), and the rest of the program's text after them.

What runs is measured, not guessed: the program is built as `make` builds it (with a link map), started
under callgrind in an 80 x 25 tmux pane on a 1 MiB file, browsed with every key that moves (no byte is
edited: the code of an edit keeps its own place, text_layout.ld), and quit. Each instruction that ran is
found in the map's input sections; their names, sorted, are the list.

Run it after a change to the code a start, a browse or the end runs; a function missing from the list still
works, it is only laid out with the rest. Needs valgrind, tmux, cmake and ninja.

usage: tools/order-session-code.py [BUILD_FOLDER]   (default build-order/)
"""

import os
import re
import subprocess
import sys
import tempfile
import time

SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUTPUT = os.path.join(SOURCE, "src", "session_code.ld")
# The keys of the browse: every key that moves the cursor or the page, each once or more, then Esc.
KEYS = ["PgDn", "PgDn", "PgDn", "PgUp", "Down", "Down", "Up", "Right", "Right", "Left", "C-NPage", "C-PPage",
        "Escape"]


def build(folder):
    link_map = os.path.join(folder, "zarviko.map")
    subprocess.run(["cmake", "-S", SOURCE, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DZARVIKO_STATIC_CXX_RUNTIME=ON", "-DZARVIKO_TESTS=OFF",
                    f"-DCMAKE_EXE_LINKER_FLAGS=-Wl,-Map={link_map}"], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", folder, "--target", "zarviko"], check=True, stdout=subprocess.DEVNULL)
    return os.path.join(folder, "zarviko"), link_map


def run_session(program, work):
    """The addresses of the program's own instructions that ran in one browsing session."""
    data = os.path.join(work, "random.bin")
    with open(data, "wb") as f:
        f.write(os.urandom(1 << 20))
    profile = os.path.join(work, "callgrind.out")
    session = f"order-session-code-{os.getpid()}"
    command = (f"env TERM=xterm-256color LANG=C.UTF-8 valgrind --tool=callgrind --dump-instr=yes "
               f"--compress-strings=no --compress-pos=no --callgrind-out-file={profile} {program} {data}")
    subprocess.run(["tmux", "new-session", "-d", "-s", session, "-x", "80", "-y", "25", command], check=True)
    try:
        time.sleep(4)
        for key in KEYS:
            subprocess.run(["tmux", "send-keys", "-t", session, key], check=True)
            time.sleep(0.4)
        for _ in range(100):
            if os.path.exists(profile) and subprocess.run(["tmux", "has-session", "-t", session],
                                                          stderr=subprocess.DEVNULL).returncode != 0:
                break
            time.sleep(0.1)
    finally:
        subprocess.run(["tmux", "kill-session", "-t", session], stderr=subprocess.DEVNULL)
    addresses = set()
    in_program = False
    with open(profile) as f:
        for line in f:
            if line.startswith("ob="):
                in_program = line[3:].strip() == program
            elif in_program and line.startswith("0x"):
                addresses.add(int(line.split()[0], 16))
    if not addresses:
        sys.exit("order-session-code: the profile holds no instruction of the program")
    return addresses


def text_sections(link_map):
    """(start, size, section name, object) of every code input section the link placed."""
    sections = []
    with open(link_map) as f:
        lines = f.read().split("Linker script and memory map", 1)[1].splitlines()
    pending = None
    placed = re.compile(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S.*)$")
    for line in lines:
        named = re.match(r"^ (\.text\S*)(.*)$", line)
        if named:
            pending = named.group(1)
            line = named.group(2)
            if not line.strip():
                continue
        if pending:
            m = placed.match(line)
            if m and int(m.group(2), 16):
                sections.append((int(m.group(1), 16), int(m.group(2), 16), pending, m.group(3).strip()))
            pending = None
    return sorted(sections)


def linker_pattern(section, owner, owners_of):
    """The input-section pattern for a section; qualified by its file where other files share its name."""
    if len(owners_of[section]) == 1:
        return f"*({section})"
    archive = re.match(r"^(?:.*/)?([^/(]+)\(([^)]+)\)$", owner)
    where = f"*{archive.group(1)}:{archive.group(2)}" if archive else f"*{os.path.basename(owner)}"
    return f"{where}({section})"


def main():
    folder = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(SOURCE, "build-order"))
    program, link_map = build(folder)
    with tempfile.TemporaryDirectory() as work:
        addresses = sorted(run_session(program, work))
    sections = text_sections(link_map)
    owners_of = {}
    for _, _, name, owner in sections:
        owners_of.setdefault(name, set()).add(owner)
    ran = set()
    i = 0
    for start, size, name, owner in sections:
        while i < len(addresses) and addresses[i] < start:
            i += 1
        if i < len(addresses) and addresses[i] < start + size:
            # Cold parts (.text.unlikely.*) and an edit's code keep the places text_layout.ld gives them.
            if not name.startswith(".text.unlikely"):
                ran.add((linker_pattern(name, owner, owners_of), size))
    total = sum(size for _, size in ran)
    with open(OUTPUT, "w") as out:
        out.write("/* Written by tools/order-session-code.py: the functions a browsing session runs, laid out\n"
                  "   first and side by side, so that the 64 KiB blocks the kernel maps around the code that\n"
                  f"   runs are as few as they can be ({len(ran)} functions, {total} bytes when written). */\n")
        out.write("SECTIONS\n{\n  .text.session :\n  {\n")
        for pattern, _ in sorted(ran):
            out.write(f"    {pattern}\n")
        out.write("  }\n}\nINSERT BEFORE .text;\n")
    print(f"order-session-code: {len(ran)} functions, {total} bytes, in {os.path.relpath(OUTPUT, SOURCE)}")


if __name__ == "__main__":
    main()
