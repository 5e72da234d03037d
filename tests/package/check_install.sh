#!/bin/sh
# check_install.sh MAKE SOURCE BUILD: make install DESTDIR=… PREFIX=/usr puts exactly bin/zarviko and
# share/man/man1/zarviko.1 there, and make uninstall removes exactly those.
set -eu
make=$1
source=$2
build=$3
stage=$(mktemp -d)
# The build tree's records of a real install belong to the user: kept aside and put back.
kept=$(mktemp -d)
for record in install_manifest.txt installed-files.txt; do
    if [ -f "$build/$record" ]; then cp "$build/$record" "$kept/"; fi
done
restore() {
    for record in install_manifest.txt installed-files.txt; do
        if [ -f "$kept/$record" ]; then mv "$kept/$record" "$build/"; else rm -f "$build/$record"; fi
    done
    rm -rf "$stage" "$kept"
}
trap restore EXIT

"$make" -s -C "$source" BUILD="$build" DESTDIR="$stage" PREFIX=/usr install >/dev/null
found=$(cd "$stage" && find . ! -type d | sort)
want="./usr/bin/zarviko
./usr/share/man/man1/zarviko.1"
if [ "$found" != "$want" ]; then
    printf 'installed:\n%s\nexpected:\n%s\n' "$found" "$want"
    exit 1
fi
[ -x "$stage/usr/bin/zarviko" ] || { echo "usr/bin/zarviko is not executable"; exit 1; }
cmp "$source/doc/zarviko.1" "$stage/usr/share/man/man1/zarviko.1"

"$make" -s -C "$source" BUILD="$build" uninstall >/dev/null
left=$(cd "$stage" && find . ! -type d)
if [ -n "$left" ]; then
    printf 'left after make uninstall:\n%s\n' "$left"
    exit 1
fi
