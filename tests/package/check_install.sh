#!/bin/sh
# check_install.sh CMAKE SOURCE BUILD VERSION MAKE READELF: the install rules of the build tree, run by
# cmake --install with a staging DESTDIR and the prefix /usr, put exactly bin/zarviko (whose --version is
# VERSION) and share/man/man1/zarviko.1 (the source page with VERSION in its header) there; make uninstall
# removes exactly the files its record lists; with --strip (as make install runs it) the program is
# installed without its symbol table and still runs. The build tree is neither configured nor built here: this
# runs in a packager's tree too, whatever its generator, type and prefix.
set -eu
cmake=$1
source=$2
build=$3
version=$4
make=$5
readelf=$6
stage=$(mktemp -d)
own=$(mktemp -d)
# cmake --install writes its list of what it installed into the build tree: the one there (of a real install,
# the user's or the packager's) is kept aside and put back.
if [ -f "$build/install_manifest.txt" ]; then cp "$build/install_manifest.txt" "$own/kept_manifest.txt"; fi
restore() {
    if [ -f "$own/kept_manifest.txt" ]; then
        mv "$own/kept_manifest.txt" "$build/install_manifest.txt"
    else
        rm -f "$build/install_manifest.txt"
    fi
    rm -rf "$stage" "$own"
}
trap restore EXIT

DESTDIR="$stage" "$cmake" --install "$build" --prefix /usr >/dev/null
found=$(cd "$stage" && find . ! -type d | sort)
want="./usr/bin/zarviko
./usr/share/man/man1/zarviko.1"
if [ "$found" != "$want" ]; then
    printf 'installed:\n%s\nexpected:\n%s\n' "$found" "$want"
    exit 1
fi
[ -x "$stage/usr/bin/zarviko" ] || { echo "usr/bin/zarviko is not executable"; exit 1; }
said=$("$stage/usr/bin/zarviko" --version)
[ "$said" = "zarviko $version" ] || { echo "zarviko --version says: $said (expected zarviko $version)"; exit 1; }
sed "s/@PROJECT_VERSION@/$version/g" "$source/doc/zarviko.1" >"$own/expected.1"
if ! cmp -s "$own/expected.1" "$stage/usr/share/man/man1/zarviko.1"; then
    echo "the installed page is not doc/zarviko.1 with the version $version filled in:"
    diff "$own/expected.1" "$stage/usr/share/man/man1/zarviko.1" || true
    exit 1
fi
grep -q "^\.TH ZARVIKO 1 [0-9-]* \"zarviko $version\" " "$stage/usr/share/man/man1/zarviko.1" ||
    { echo "the page's header does not name zarviko $version"; exit 1; }

stripped=$own/stripped
DESTDIR="$stripped" "$cmake" --install "$build" --prefix /usr --strip >/dev/null
if "$readelf" -S "$stripped/usr/bin/zarviko" | grep -q '\.symtab'; then
    echo "cmake --install --strip left the program's symbol table"
    exit 1
fi
said=$("$stripped/usr/bin/zarviko" --version)
[ "$said" = "zarviko $version" ] || { echo "the stripped program says: $said"; exit 1; }
rm -rf "$stripped"

# make uninstall, from a record of make install's form (the installed paths, DESTDIR in front) in a folder
# of its own; a file beside them that the record does not list stays.
find "$stage" ! -type d >"$own/installed-files.txt"
echo other >"$stage/usr/bin/other"
"$make" -s -C "$source" BUILD="$own" uninstall >/dev/null
left=$(cd "$stage" && find . ! -type d)
if [ "$left" != "./usr/bin/other" ]; then
    printf 'left after make uninstall:\n%s\nexpected only ./usr/bin/other\n' "$left"
    exit 1
fi
[ ! -f "$own/installed-files.txt" ] || { echo "make uninstall kept its record"; exit 1; }
