#!/bin/sh
# distro-check.sh [--packager-only] [SUITE...]: builds and tests a clean copy of this tree in a minimal
# Debian of each SUITE (bookworm, trixie and sid when none is named), as root, and prints one line a
# suite. Each suite's base system is made once with mmdebstrap (the "minbase" variant: no make, no git,
# no compiler) and kept as a tar file in the cache folder; every run unpacks it afresh, so each run starts
# from nothing. The packages apt fetches are kept beside it, so a second run downloads only what changed.
#
#   the cache   $ZARVIKO_DISTRO_CACHE, /var/cache/zarviko-distro by default: SUITE.tar (the base),
#               SUITE.apt/ (the packages fetched), SUITE.log (the last run's whole output), SUITE.root/
#               (the last run's system, left for a look after a failure; removed at the next run)
#   a new base  ZARVIKO_DISTRO_REFRESH=1 makes each base again
#
# In each suite, from the copy of the tree (tools/distro-steps.sh): the README's line of prerequisites,
# its two commands (make run, the program opened on a pseudo-terminal and left with Esc; make test), then
# the build a Debian packager runs (Debian's flags, the tests on, a stripped install). With
# --packager-only, only the packager's build, its packages installed directly. bookworm and trixie must
# pass; sid's archive moves under it, so its result is reported and never fails the check.
set -eu
packager_only=0
if [ "${1:-}" = --packager-only ]; then packager_only=1; shift; fi
suites=${*:-bookworm trixie sid}
cache=${ZARVIKO_DISTRO_CACHE:-/var/cache/zarviko-distro}
mirror=${ZARVIKO_DISTRO_MIRROR:-http://deb.debian.org/debian}
source=$(cd "$(dirname "$0")/.." && pwd)

if [ "$(id -u)" != 0 ]; then
    echo "distro-check: needs root (it makes chroots and mounts /proc and /dev in them)"
    exit 1
fi
if ! command -v mmdebstrap >/dev/null; then
    echo "installing: mmdebstrap"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mmdebstrap
fi
mkdir -p "$cache"

# The tree as git has it, with what is not committed yet but not ignored (no build folders); a tree
# without git is copied whole but for its build folders.
tree=$cache/tree.$$.tar
trap 'rm -f "$tree"' EXIT
if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    (cd "$source" && git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do if [ -e "$f" ] || [ -L "$f" ]; then printf "%s\0" "$f"; fi; done' files |
        tar --null -T - -cf "$tree")
else
    tar -C "$source" --exclude='./build*' -cf "$tree" .
fi

# The host's apt may be told to take a Release file past its date (a machine whose clock is ahead of the
# archive's); a base made here follows the same rule, and only then.
aptopts=
if apt-config dump 2>/dev/null | grep -qx 'Acquire::Check-Valid-Until "false";'; then
    aptopts='Acquire::Check-Valid-Until "false"'
fi

describe() {
    case $1 in
        bookworm) echo "Debian 12 (bookworm)" ;;
        trixie) echo "Debian 13 (trixie)" ;;
        sid) echo "Debian unstable (sid)" ;;
        *) echo "Debian $1" ;;
    esac
}

make_base() {
    suite=$1
    if [ -f "$cache/$suite.tar" ] && [ "${ZARVIKO_DISTRO_REFRESH:-0}" != 1 ]; then return 0; fi
    rm -rf "$cache/$suite.tar.part"
    if [ -n "$aptopts" ]; then
        mmdebstrap --variant=minbase --format=tar --aptopt="$aptopts" "$suite" "$cache/$suite.tar.part" "$mirror"
    else
        mmdebstrap --variant=minbase --format=tar "$suite" "$cache/$suite.tar.part" "$mirror"
    fi
    mv "$cache/$suite.tar.part" "$cache/$suite.tar"
}

# run_suite SUITE: the steps in a fresh system; their output in SUITE.log, the last line kept for the report.
run_suite() {
    suite=$1
    root=$cache/$suite.root
    rm -rf "$root"
    mkdir -p "$root" "$cache/$suite.apt"
    tar -C "$root" -xf "$cache/$suite.tar"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    mkdir -p "$root/root/zarviko"
    tar -C "$root/root/zarviko" -xf "$tree"
    mode=full
    [ $packager_only = 1 ] && mode=packager
    # A mount namespace of its own: the mounts go with it, whatever way the run ends.
    unshare --mount --pid --fork --propagation private sh -eu -c '
        root=$1
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --bind "$2" "$root/var/cache/apt/archives"
        exec chroot "$root" /usr/bin/env -i HOME=/root TERM=xterm-256color \
            PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
            sh /root/zarviko/tools/distro-steps.sh "$3" "$4"
    ' distro-check "$root" "$cache/$suite.apt" "$mode" "$PACKAGER_PACKAGES"
}

PACKAGER_PACKAGES=${PACKAGER_PACKAGES:?the packages a packager build needs, as the Makefile names them}
status=0
for suite in $suites; do
    name=$(describe "$suite")
    log=$cache/$suite.log
    start=$(date +%s)
    if make_base "$suite" >"$log" 2>&1 && run_suite "$suite" >>"$log" 2>&1; then
        result="passed: $(tail -n 1 "$log")"
        rm -rf "$cache/$suite.root"
    else
        result="FAILED (the output: $log, the system: $cache/$suite.root)"
        [ "$suite" = sid ] && result="$result; reported only, unstable moves" || status=1
    fi
    echo "distro-check: $name, $(( $(date +%s) - start )) s: $result"
done
exit $status
