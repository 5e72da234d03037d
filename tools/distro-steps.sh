#!/bin/sh
# distro-steps.sh MODE PACKAGES: what tools/distro-check.sh runs as root inside a fresh minimal Debian,
# in the copy of the tree at /root/zarviko. MODE "full": the README's line of prerequisites and its two
# commands, then PACKAGES (what a packager's build needs) and that build; MODE "packager": only PACKAGES
# and the packager's build. The last line printed says what passed.
set -eu
mode=$1
packages=$2
cd /root/zarviko
export DEBIAN_FRONTEND=noninteractive
step() { echo; echo "=== $*"; }

if [ "$mode" = full ]; then
    step "prerequisites, as the README says"
    apt-get update && apt-get install -y git make

    # make run needs a terminal: script gives it one, 80 x 25, and Esc is typed once the program runs
    # (a key typed earlier would go to whatever reads the terminal first).
    step "make run FILE=demo.bin"
    make demo
    {
        waited=0
        until grep -qsx zarviko /proc/[0-9]*/comm; do
            sleep 1
            waited=$((waited + 1))
            [ $waited -lt 1800 ] || exit 1
        done
        sleep 2
        printf '\033'
        sleep 3
    } | script -qfec "stty rows 25 cols 80; make run FILE=demo.bin" /tmp/make-run.typescript
    grep -aq 'Arquivo.: demo.bin' /tmp/make-run.typescript ||
        { echo "make run: the screen never showed the file"; exit 1; }

    step "make test"
    make test
fi

step "the packager's packages"
apt-get update && apt-get install -y --no-install-recommends $packages

step "the packager's build, with Debian's flags"
sh tools/packager-debian-build.sh /root/build-deb
tests=$(ctest --test-dir /root/build-deb -N | sed -n 's/^Total Tests: //p')
if [ "$mode" = full ]; then
    echo "prerequisites, make run, make test, and the packager's build with Debian's flags ($tests tests)"
else
    echo "the packager's build with Debian's flags ($tests tests)"
fi
