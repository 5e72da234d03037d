#!/bin/sh
# make-demo.sh FILE: writes the 1024-byte file of the README's sample screen. Row 0x00-0x1F: a line of
# text; row 0x30: a terminal control sequence and accented letters (shown as glyphs, never obeyed); rows
# 0x30-0x120: every byte value 00 to FF in order; the rest: bytes of a fixed pseudo-random sequence.
set -eu
out=${1:?usage: make-demo.sh FILE}
{
    printf 'ZARVIKO edita bytes de um arquivo'
    printf ' em hexadecimal'
    # ESC [ 2 J (clear the screen), BEL, then "Ação índice" in code page 850.
    printf '\033[2J\007A\207\306o \241ndice'
    i=0
    while [ $i -lt 256 ]; do
        printf "\\$(printf '%03o' $i)"
        i=$((i + 1))
    done
    # A linear congruential sequence (the constants of Numerical Recipes), its high byte each step.
    x=1
    i=0
    while [ $i -lt 704 ]; do
        x=$(((x * 1664525 + 1013904223) % 4294967296))
        printf "\\$(printf '%03o' $((x / 16777216)))"
        i=$((i + 1))
    done
} >"$out"
