#!/bin/sh
# By-hand check of the program under many terminal types and locales, hexedit beside it (tmux, infocmp).
# Usage: tools/terminal-matrix.sh [--zarviko PATH] [--out FILE] [--types a,b] [--locales utf8,c,latin1]
#        tools/terminal-matrix.sh --self-test   (checks the checker's screen model and bar rule)
# (--help for the rest; what each column checks is said at the top of terminal_matrix/__main__.py).
command -v python3 >/dev/null 2>&1 || { echo "terminal-matrix: python3 is needed" >&2; exit 1; }
here=$(dirname "$0")
PYTHONPATH="$here${PYTHONPATH:+:$PYTHONPATH}" exec python3 -B -m terminal_matrix "$@"
