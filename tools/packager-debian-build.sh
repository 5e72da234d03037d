#!/bin/sh
# packager-debian-build.sh FOLDER: builds as a Debian package's build does (debhelper's cmake build
# system): the flags of dpkg-buildflags (so DEB_BUILD_OPTIONS and DEB_BUILD_MAINT_OPTIONS count, as set
# in the environment), CPPFLAGS passed with CXXFLAGS, CMAKE_BUILD_TYPE=None, /usr, CMake's default
# generator, the tests on; then ctest and a stripped install into FOLDER/stage. Fails on any warning of
# the compiler or the linker, and when the staged program still carries its symbol table.
set -eu
folder=$1
source=$(cd "$(dirname "$0")/.." && pwd)
eval "$(dpkg-buildflags --export=sh)"
CXXFLAGS="$CXXFLAGS $CPPFLAGS"
export CXXFLAGS LDFLAGS
rm -rf "$folder"
mkdir -p "$folder"
cmake -S "$source" -B "$folder" -DCMAKE_BUILD_TYPE=None -DCMAKE_INSTALL_PREFIX=/usr -DZARVIKO_TESTS=ON \
    >"$folder/configure.log" 2>&1 || { cat "$folder/configure.log"; exit 1; }
cat "$folder/configure.log"
cmake --build "$folder" --parallel "$(nproc)" >"$folder/build.log" 2>&1 || { tail -n 60 "$folder/build.log"; exit 1; }
if grep -n 'warning:' "$folder/build.log"; then
    echo "$folder: the build warned (CXXFLAGS=$CXXFLAGS LDFLAGS=$LDFLAGS)"
    exit 1
fi
ctest --test-dir "$folder" --output-on-failure --parallel "$(nproc)" --timeout 120
DESTDIR="$folder/stage" cmake --install "$folder" --strip
if readelf -S "$folder/stage/usr/bin/zarviko" | grep -q '\.symtab'; then
    echo "$folder: the installed program is not stripped"
    exit 1
fi
echo "packager build with Debian's flags (CXXFLAGS=$CXXFLAGS LDFLAGS=$LDFLAGS): $("$folder/stage/usr/bin/zarviko" --version), stripped, no warning"
