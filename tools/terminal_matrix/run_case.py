"""One (terminal type, locale, program) run: screen, keys, edit and exit, each ok or what was wrong."""
import os
import re
import time

from .layout import check_raw_rows
from .output_scan import OutputScanner, summarise
from .pane import Pane
from .capture import capture_reverse
from .screen_model import ScreenModel, decode_capture_line


FILE_ROWS = 100


# how many rows the page is moved past its last row, one Down at a time
SCROLL_ROWS = 3


def pattern_byte(i):
    return (i * 7 + 0x35) & 0xFF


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
    result = {"screen": "?", "scroll": "?", "keys": "?", "edit": "?", "exit": "?"}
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
            result.update(screen=why, scroll="n/a (not running)", keys="n/a (not running)",
                          edit="n/a (not running)")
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
            problems, notes = program.check_layout(lines, data, capture_reverse(attributed))
            screen_problems += ["first frame: " + p for p in problems]
            if hasattr(program, "check_colours"):
                screen_problems += ["tmux: " + p for p in program.check_colours(attributed)]
            screen_notes.update(notes)

        marks, scroll_problems = scroll_page(pane, program, entry, data, tmux_screen, workdir)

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
                    attributed = pane.capture_with_attributes()
                    lines = [decode_capture_line(line) for line in attributed]
                    keep_lines(workdir, "tmux-after.txt", lines)
                    problems, notes = program.check_layout(lines, after, capture_reverse(attributed))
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
        problems, notes = program.check_layout(model.lines(), data, model.reverse_cells())
        screen_notes.update(notes)
        model_problems = ["first frame: " + p for p in problems]
        fed = first_frame_raw
        moved_before = model.moved_by.copy()
        for label, length, top_row, cursor_row in marks:
            model.feed(raw[fed:length])
            fed = length
            keep_lines(workdir, "model-%s.txt" % label.replace(" ", "-"), model.lines())
            problems, _ = program.check_page(model.lines(), data, top_row, model.reverse_cells())
            if model.r != cursor_row:
                problems.append("cursor on screen row %d, not %d" % (model.r, cursor_row))
            scroll_problems += ["model %s: %s" % (label, p) for p in problems]
        result["scroll"] = "ok" if marks and not scroll_problems else "; ".join(scroll_problems) or "?"
        if marks:
            moved = model.moved_by - moved_before
            result["scroll"] += " (note: %s)" % (
                "rows moved by " + ", ".join("%s x%d" % kv for kv in sorted(moved.items())) if moved
                else "redrawn, no rows moved by the terminal")
        if after_edits_raw is not None:
            model.feed(raw[fed:after_edits_raw])
            keep_lines(workdir, "model-after.txt", model.lines())
            problems, notes = program.check_layout(model.lines(), read_file(target), model.reverse_cells())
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


def scroll_page(pane, program, entry, data, tmux_screen, workdir):
    """Down from the page's first row to its last, then on past it one row at a time, then Up as many
    times: the page must start SCROLL_ROWS rows on, then at the file's start again, the cursor on the
    page's last row, then its first.  Returns the points to check the model at and tmux's problems."""
    missing = [c for c in ("kcud1", "kcuu1") if c not in entry.strings]
    if missing:
        return [], ["n/a (no %s in entry)" % missing[0]]
    moves = program.page_rows - 1 + SCROLL_ROWS
    last_row = program.first_data_row + program.page_rows - 1
    marks, problems = [], []
    for label, cap, top_row, cursor_row in (("after %d Down" % moves, "kcud1", SCROLL_ROWS, last_row),
                                            ("after %d Up" % moves, "kcuu1", 0, program.first_data_row)):
        for _ in range(moves):
            pane.send(entry.strings[cap])
            time.sleep(0.03)
        pane.wait_quiet(limit=2.0, quiet=0.2)
        if pane.ended():
            problems.append("the program ended during the %s" % label[6:])
            break
        marks.append((label, len(pane.raw()), top_row, cursor_row))
        if tmux_screen:
            attributed = pane.capture_with_attributes()
            lines = [decode_capture_line(line) for line in attributed]
            keep_lines(workdir, "tmux-%s.txt" % label.replace(" ", "-"), lines)
            found, _ = program.check_page(lines, data, top_row, capture_reverse(attributed))
            at = pane.cursor_row()
            if at != cursor_row:
                found.append("cursor on screen row %s, not %d" % (at, cursor_row))
            problems += ["tmux %s: %s" % (label, p) for p in found]
    return marks, problems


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
