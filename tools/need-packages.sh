#!/bin/sh
# need-packages.sh PACKAGE...: installs, when run as root, the Debian packages of the list that are not
# installed (dpkg-query's status "install ok installed": a package removed but not purged is missing),
# after apt-get update; as another user, names the one command for root and fails. The name
# "clang-sanitizer-runtime" stands for the sanitizer run-time of the clang the system has: libclang-rt-dev
# where the distribution has that package (Debian 13 on), else libclang-rt-N-dev for clang's version N.
set -eu

installed() {
    [ "$(dpkg-query -W -f='${Status}' "$1" 2>/dev/null)" = "install ok installed" ]
}

# The version of the clang package: the clang-N it depends on, installed or, failing that, apt's candidate.
clang_version() {
    { dpkg-query -W -f='${Depends}\n' clang 2>/dev/null || true; apt-cache depends clang 2>/dev/null || true; } |
        grep -o 'clang-[0-9][0-9]*' | head -n 1 | cut -d- -f2
}

runtime_package() {
    if apt-cache show libclang-rt-dev >/dev/null 2>&1; then
        echo libclang-rt-dev
    elif v=$(clang_version) && [ -n "$v" ]; then
        echo "libclang-rt-$v-dev"
    fi
}

runtime_installed() {
    installed libclang-rt-dev && return 0
    v=$(clang_version) && [ -n "$v" ] && installed "libclang-rt-$v-dev"
}

missing=""
for p in "$@"; do
    if [ "$p" = clang-sanitizer-runtime ]; then
        runtime_installed || missing="$missing $p"
    else
        installed "$p" || missing="$missing $p"
    fi
done
[ -n "$missing" ] || exit 0

# The names to install; the run-time's is known once apt's package lists are (after apt-get update) or
# clang is installed, and is left out otherwise.
names() {
    for p in $missing; do
        if [ "$p" = clang-sanitizer-runtime ]; then runtime_package; else echo "$p"; fi
    done | tr '\n' ' ' | sed 's/ $//'
}

if [ "$(id -u)" = 0 ]; then
    apt-get update -qq
    list=$(names)
    echo "installing: $list"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $list
else
    list=$(names)
    echo "missing packages; as root, run: apt-get update && apt-get install -y --no-install-recommends $list"
    case " $missing " in
        *" clang-sanitizer-runtime "*) [ -n "$(runtime_package)" ] ||
            echo "and then make again, which names clang's sanitizer run-time (its name carries clang's version)" ;;
    esac
    exit 1
fi
