#!/bin/sh
# check_need_packages.sh SOURCE: tools/need-packages.sh as a user who is not root, on systems made of
# stand-ins for id, dpkg-query and apt-cache: what it counts as installed, the sanitizer run-time's name it
# picks, and the one command it prints (with apt-get update first, for a system without package lists).
set -eu
source=$1
fake=$(mktemp -d)
trap 'rm -rf "$fake"' EXIT
failures=0

# system INSTALLED RT_DEV CLANG: a system where the packages of INSTALLED ("name=status,...") have those
# dpkg statuses, apt knows libclang-rt-dev when RT_DEV is yes, and clang's candidate depends on CLANG.
system() {
    cat >"$fake/id" <<'END'
#!/bin/sh
echo 1000
END
    cat >"$fake/dpkg-query" <<END
#!/bin/sh
# dpkg-query -W -f=FORMAT PACKAGE
format=\$2; package=\$3
for entry in \$(echo "$1" | tr , ' '); do
    [ "\${entry%%=*}" = "\$package" ] || continue
    case "\$format" in
        *Status*) printf '%s' "\${entry#*=}" | tr _ ' ' ;;
        *Depends*) [ "\$package" = clang ] && echo "$3 (>= 1)" ;;
    esac
    exit 0
done
echo "dpkg-query: no packages found matching \$package" >&2
exit 1
END
    cat >"$fake/apt-cache" <<END
#!/bin/sh
case "\$1 \$2" in
    "show libclang-rt-dev") [ "$2" = yes ] && { echo "Package: libclang-rt-dev"; exit 0; }; exit 100 ;;
    "depends clang") [ -n "$3" ] && { echo clang; echo "  Depends: $3"; }; exit 0 ;;
esac
exit 100
END
    chmod +x "$fake/id" "$fake/dpkg-query" "$fake/apt-cache"
}

# expect PACKAGES WANT: need-packages.sh PACKAGES prints WANT as its last line (and fails), or nothing
# (and succeeds) when WANT is empty.
expect() {
    said=$(PATH="$fake:$PATH" sh "$source/tools/need-packages.sh" $1 2>&1) && status=0 || status=$?
    first=$(printf '%s\n' "$said" | head -n 1)
    if [ -z "$2" ]; then
        [ $status = 0 ] && [ -z "$said" ] && return 0
    else
        [ $status = 1 ] && [ "$first" = "$2" ] && return 0
    fi
    printf 'need-packages.sh %s (status %s) said:\n%s\nexpected:\n%s\n\n' "$1" "$status" "$said" "$2"
    failures=$((failures + 1))
}

command="missing packages; as root, run: apt-get update && apt-get install -y --no-install-recommends"

system "make=install_ok_installed,cmake=install_ok_installed" no ""
expect "make cmake" ""
expect "make g++ cmake" "$command g++"

# Removed but not purged, or asked for and never unpacked: not installed.
system "make=deinstall_ok_config-files,cmake=install_ok_half-installed,g++=install_ok_installed" no ""
expect "make cmake g++" "$command make cmake"

# The sanitizer run-time: libclang-rt-dev where apt knows it, else the one of clang's version.
system "clang=install_ok_installed" yes clang-19
expect "clang clang-sanitizer-runtime" "$command libclang-rt-dev"
system "clang=install_ok_installed" no clang-14
expect "clang clang-sanitizer-runtime" "$command libclang-rt-14-dev"
system "" no clang-16
expect "clang clang-sanitizer-runtime" "$command clang libclang-rt-16-dev"
system "clang=install_ok_installed,libclang-rt-14-dev=install_ok_installed" no clang-14
expect "clang clang-sanitizer-runtime" ""
system "clang=install_ok_installed,libclang-rt-dev=install_ok_installed" yes clang-19
expect "clang clang-sanitizer-runtime" ""
# No package lists yet and no clang: the name cannot be known; the command installs clang, then make asks again.
system "" no ""
expect "clang clang-sanitizer-runtime" "$command clang"

[ $failures = 0 ]
