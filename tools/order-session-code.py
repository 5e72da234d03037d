#!/usr/bin/env python3
"""order-session-code.py: writes src/session_code.ld, the list of the functions a session runs.

The kernel maps a program's text in blocks of 64 KiB around each page that runs, so the text resident in
a session is every block holding a function the session runs. The linker lays those functions out first,
side by side (src/session_code.ld), and the rest of the program's text after them.

What runs is measured, not guessed: the program is built as `make` builds it, with a link map and without
the layout (valgrind ties the code of a laid-out program to no file), started under callgrind in an
80 x 25 tmux pane on a 1 MiB file, browsed with every key that moves (no byte is edited: the code of an edit
keeps its own place, text_layout.ld), and profiled up to there, before the Esc that ends it. Each
instruction that ran is found in the map's input sections; their names, sorted, are the list.

Run it after a change to the code a start or a browse runs; a function missing from the list still works,
it is only laid out with the rest. Needs valgrind (callgrind_control), tmux, cmake and ninja.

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
# The keys of the browse: every key that moves the cursor or the page, each once or more.
KEYS = ["PgDn", "PgDn", "PgDn", "PgUp", "Down", "Down", "Up", "Right", "Right", "Left", "C-NPage", "C-PPage"]


def build(folder):
    link_map = os.path.join(folder, "zarviko.map")
    subprocess.run(["cmake", "-S", SOURCE, "-B", folder, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DZARVIKO_STATIC_CXX_RUNTIME=ON", "-DZARVIKO_TESTS=OFF", "-DZARVIKO_CODE_LAYOUT=OFF",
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

    def pane():
        return subprocess.run(["tmux", "capture-pane", "-p", "-t", session], capture_output=True,
                              text=True).stdout

    def running():
        return subprocess.run(["tmux", "has-session", "-t", session], stderr=subprocess.DEVNULL).returncode == 0

    try:
        # The keys once the screen shows its rows (under valgrind a start takes seconds), half a second
        # apart.
        deadline = time.time() + 120
        while "00000000:" not in pane():
            if time.time() > deadline or not running():
                sys.exit("order-session-code: the program never showed its first screen")
            time.sleep(0.2)
        for key in KEYS:
            subprocess.run(["tmux", "send-keys", "-t", session, key], check=True)
            time.sleep(0.5)
        # What ran up to here is the session's: the end (Esc) runs once, after the last screen, and what only
        # it runs (the unwinding of the quit, closing the file) keeps its place in text_layout.ld.
        pid = subprocess.run(["tmux", "display-message", "-p", "-t", session, "#{pane_pid}"],
                             capture_output=True, text=True, check=True).stdout.strip()
        subprocess.run(["callgrind_control", "--dump", pid], check=True, stdout=subprocess.DEVNULL)
        subprocess.run(["tmux", "send-keys", "-t", session, "Escape"], check=True)
        while running():
            if time.time() > deadline:
                sys.exit("order-session-code: the program did not end after Esc:\n" + pane())
            time.sleep(0.2)
    finally:
        subprocess.run(["tmux", "kill-session", "-t", session], stderr=subprocess.DEVNULL)
    addresses = set()
    in_program = False
    # The dump taken before the Esc (callgrind numbers it .1), not the end's.
    with open(profile + ".1") as f:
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
    if not any(".text.startup.main)" in pattern for pattern, _ in ran):
        sys.exit("order-session-code: main is not among the functions that ran; the profile is not whole")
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
