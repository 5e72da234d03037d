"""The cells of a tmux capture-pane -e -N capture: each one's colours and reverse video, read off the SGR
sequences tmux writes only where an attribute changes (so they run on from line to line)."""
import re

SGR = re.compile(r"\x1b\[([0-9;:]*)m")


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


def capture_cells(lines):
    """For each row, a (foreground, background, reverse) per visible cell; colours as RGB, None for the
    terminal's own, before reverse video swaps them."""
    rows, fg, bg, reverse = [], None, None, False
    for line in lines:
        cells, i = [], 0
        while i < len(line):
            m = SGR.match(line, i)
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
                    elif c in (38, 48, 58) and k + 1 < len(codes):
                        colour = None
                        if codes[k + 1] == 5 and k + 2 < len(codes):
                            colour, k = xterm_colour(codes[k + 2] & 0xFF), k + 2
                        elif codes[k + 1] == 2 and k + 4 < len(codes):
                            colour, k = tuple(codes[k + 2:k + 5]), k + 4
                        if c == 38:
                            fg = colour
                        elif c == 48:
                            bg = colour
                    k += 1
                i = m.end()
                continue
            if line[i] not in "\x0e\x0f":
                cells.append((fg, bg, reverse))
            i += 1
        rows.append(cells)
    return rows


def capture_reverse(lines):
    """For each row, which cells are in reverse video."""
    return [[cell[2] for cell in row] for row in capture_cells(lines)]


def colours_at(lines, row, column):
    """(foreground, background) RGB of a cell as it shows, reverse video applied; None for the default,
    and None where the row has no such cell."""
    cells = capture_cells(lines[:row + 1])[row]
    if column >= len(cells):
        return None
    fg, bg, reverse = cells[column]
    return (bg, fg) if reverse else (fg, bg)
