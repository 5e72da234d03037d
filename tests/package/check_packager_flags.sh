#!/bin/sh
# check_packager_flags.sh CMAKE SOURCE: configures the project (configure only, the tests off) in folders
# of its own as packagers do, and checks that their flags win: -Os is added to the files compiled for size
# only in the project's own optimised build types and only where CXXFLAGS names no level; link-time
# optimisation is told at configure time, since it empties the code layout; packed relocations, asked for,
# are used only where the linker really writes them.
set -eu
cmake=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
n=0

# configure CXXFLAGS ARGS...: configures a new folder with CXXFLAGS in the environment; its path in $tree.
configure() {
    n=$((n + 1))
    tree=$work/$n
    flags=$1
    shift
    if ! CXXFLAGS="$flags" "$cmake" -S "$source" -B "$tree" -DZARVIKO_TESTS=OFF "$@" >"$tree.log" 2>&1; then
        cat "$tree.log"
        echo "configure failed: CXXFLAGS='$flags' $*"
        exit 1
    fi
}

# size_flags WANT: the number of compile commands with -Os is 0 (WANT none) or more (WANT some).
size_flags() {
    got=$(grep -c -- ' -Os ' "$tree/compile_commands.json" || true)
    if { [ "$1" = none ] && [ "$got" != 0 ]; } || { [ "$1" = some ] && [ "$got" = 0 ]; }; then
        echo "CXXFLAGS='$flags' $(sed -n 's/^CMAKE_BUILD_TYPE:STRING=//p' "$tree/CMakeCache.txt"): $got commands with -Os, expected $1"
        failures=$((failures + 1))
    fi
}

# told YES|NO TEXT: the configure output has TEXT (YES) or not (NO).
told() {
    if grep -q "$2" "$tree.log"; then has=yes; else has=no; fi
    if [ "$has" != "$1" ]; then
        echo "configure $n ($tree.log): '$2' told: $has, expected $1"
        failures=$((failures + 1))
    fi
}

# (MinSizeRel's own level is -Os for every file already.)
for type in Release RelWithDebInfo; do
    configure "" -DCMAKE_BUILD_TYPE=$type
    size_flags some
    configure "-g -O2 -fstack-protector-strong" -DCMAKE_BUILD_TYPE=$type
    size_flags none
done
for type in None Debug; do
    configure "-g -O2" -DCMAKE_BUILD_TYPE=$type
    size_flags none
    configure "" -DCMAKE_BUILD_TYPE=$type
    size_flags none
done
configure "-g -O0" -DCMAKE_BUILD_TYPE=None
size_flags none

lto="link-time optimisation is on"
configure "" -DCMAKE_BUILD_TYPE=Release
told no "$lto"
configure "" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INTERPROCEDURAL_OPTIMIZATION=ON
told yes "$lto"
configure "-g -O2 -flto=auto -ffat-lto-objects" -DCMAKE_BUILD_TYPE=None
told yes "$lto"

# Packed relocations: off unless asked for; asked for, the probe's answer decides, and where the answer is
# yes the link has the option.
configure "" -DCMAKE_BUILD_TYPE=Release
if grep -rqs 'pack-relative-relocs' "$tree/build.ninja" "$tree/src/CMakeFiles/zarviko.dir/link.txt"; then
    echo "packed relocations used without being asked for"
    failures=$((failures + 1))
fi
configure "" -DCMAKE_BUILD_TYPE=Release -DZARVIKO_PACK_RELOCATIONS=ON
if grep -q "Linker packs relative relocations: TRUE" "$tree.log"; then
    grep -rqs 'pack-relative-relocs' "$tree/build.ninja" "$tree/src/CMakeFiles/zarviko.dir/link.txt" ||
        { echo "the linker packs relocations, but the program's link does not ask for it"; failures=$((failures + 1)); }
else
    told yes "does not pack relative relocations"
fi
if command -v ld.lld >/dev/null; then
    # lld 14 takes the option with a warning and writes no packed table.
    configure "" -DCMAKE_BUILD_TYPE=Release -DZARVIKO_PACK_RELOCATIONS=ON -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld
    version=$(ld.lld --version | grep -o 'LLD [0-9]*' | cut -d' ' -f2)
    if [ "${version:-0}" -lt 15 ]; then told yes "does not pack relative relocations"; fi
fi

[ $failures = 0 ]
