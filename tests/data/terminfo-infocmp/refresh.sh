#!/bin/sh
# Remakes the terminfo test data from this machine's database (run by hand, from tests/data; not by the
# tests): the compiled entries are copied into terminfo/, the edge cases compiled from zarviko-edge.src,
# and each entry's infocmp -1 -x listing written to terminfo-infocmp/NAME.info, its first line naming
# the extended capabilities (those infocmp lists only with -x, but for the standard obsolete OT ones).
set -eu
for t in xterm-256color xterm screen tmux-256color linux vt100 ansi vt52 wy50 sun cons25 rxvt \
  xterm-mono xterm-direct xterm-direct256 vte-direct; do
  d=$(dirname "$(find /etc/terminfo /lib/terminfo /usr/share/terminfo -name "$t" -type f | head -n 1)")
  mkdir -p "terminfo/$(basename "$d")"
  cp "$d/$t" "terminfo/$(basename "$d")/"
done
tic -x -o terminfo terminfo-infocmp/zarviko-edge.src
for f in terminfo/*/*; do
  t=$(basename "$f")
  # infocmp 6.4 lists this one only in part; its test checks it on its own.
  [ "$t" = zarviko-large ] && continue
  names() { infocmp -1 "$@" -A terminfo "$t" | sed -n 's/^\t\([^=#@,]*\).*/\1/p' | sort; }
  {
    printf '# extended:'
    names -x >/tmp/zarviko-all.$$
    names | comm -13 - /tmp/zarviko-all.$$ | grep -v "^OT" | tr '\n' ' ' | sed 's/^/ /; s/ $//'
    printf '\n'
    infocmp -1 -x -A terminfo "$t" | grep -v '^#'
  } >"terminfo-infocmp/$t.info"
  rm -f /tmp/zarviko-all.$$
done
