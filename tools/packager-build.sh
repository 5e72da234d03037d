#!/bin/sh
# packager-build.sh GENERATOR TESTS FOLDER: builds as a distribution's packaging does, with nothing of the
# Makefile: a plain Release configure for /usr with GENERATOR ("default" for CMake's own choice) and
# ZARVIKO_TESTS=TESTS in FOLDER, the build, ctest (nothing to run with the tests off), and cmake --install
# into FOLDER/stage. Then the build tree must still be the packager's (type, prefix, generator), and the
# stage must hold exactly the program, for /usr, and its page.
set -eu
generator=$1
tests=$2
folder=$3
source=$(cd "$(dirname "$0")/.." && pwd)
rm -rf "$folder"
if [ "$generator" = default ]; then
    cmake -S "$source" -B "$folder" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DZARVIKO_TESTS="$tests"
else
    cmake -S "$source" -B "$folder" -G "$generator" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
        -DZARVIKO_TESTS="$tests"
fi
cmake --build "$folder" --parallel
ctest --test-dir "$folder" --output-on-failure --parallel "$(nproc)" --timeout 120
# The packaging tools' own way in (dh_auto_test): with the tests off the test target is there too.
if [ "$tests" = OFF ]; then cmake --build "$folder" --target test >/dev/null; fi
DESTDIR="$folder/stage" cmake --install "$folder"

for want in "CMAKE_BUILD_TYPE:STRING=Release" "CMAKE_INSTALL_PREFIX:PATH=/usr" "ZARVIKO_TESTS:BOOL=$tests"; do
    grep -qx "$want" "$folder/CMakeCache.txt" || { echo "$folder: the cache no longer says $want"; exit 1; }
done
found=$(cd "$folder/stage" && find . ! -type d | sort)
if [ "$found" != "./usr/bin/zarviko
./usr/share/man/man1/zarviko.1" ]; then
    printf '%s: installed:\n%s\n' "$folder" "$found"
    exit 1
fi
echo "packager build ($generator, tests $tests): $("$folder/stage/usr/bin/zarviko" --version), installed for /usr"
