#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# package_check.sh BUILD_DIR SOURCE_DIR
# cmake --install lays out the programs and manual pages, and writes nothing
# for lintian; the Debian package, with lintian's overrides, is clean under
# lintian (no error, no warning) and installs them into a scratch root,
# where the installed programs run a scripted session.
set -euo pipefail
build=$1 source=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
for file in bin/xfercoef bin/triglist share/man/man1/xfercoef.1.gz share/man/man1/triglist.1.gz \
    share/doc/coeftools/copyright share/doc/coeftools/changelog.gz share/doc/coeftools/examples/lowpass63.txt \
    share/doc/coeftools/examples/plot_response.gp; do
    [ -e "$scratch/prefix/$file" ] || { echo "cmake --install left out $file"; exit 1; }
done
# lintian's overrides belong to the Debian package alone: an install from
# source, into a staging folder too, writes nothing for lintian.
DESTDIR="$scratch/staged" cmake --install "$build" --prefix /usr/local >/dev/null
for root in "$scratch/prefix" "$scratch/staged/usr/local"; do
    [ ! -e "$root/share/lintian" ] || { echo "cmake --install wrote $root/share/lintian"; exit 1; }
done

# Built where the program file cannot be run, as on a machine with only
# the quick start's tools: as root, in a mount namespace of its own with
# /dev/null over it (find_program searches the system's folders whatever
# PATH says).  Where no such namespace can be made (a chroot, no root),
# the configuration must still ask for no shared-library scan, which is
# what needs the program, and the test, once all the rest has passed, ends
# as skipped (status 77) with that reason.
static_programs=$(sed -n 's/^COEF_STATIC_PROGRAMS:BOOL=//p' "$build/CMakeCache.txt")
file_program=$(command -v file || true)
masked=""
if [ "$(id -u)" = 0 ] && [ -n "$file_program" ] && unshare -m true 2>/dev/null; then
    masked=yes
    (cd "$scratch" && unshare -m sh -c 'mount --bind /dev/null "$1" && shift && exec "$@"' sh "$file_program" \
        cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
else
    if [ "$static_programs" != OFF ] && grep -q 'CPACK_DEBIAN_PACKAGE_SHLIBDEPS "ON"' "$build/CPackConfig.cmake"; then
        echo "the Debian package of static programs asks for a shared-library scan"
        exit 1
    fi
    (cd "$scratch" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/package" >/dev/null)
fi
deb=$(ls "$scratch"/package/*.deb)
# Lintian, as root too (it only warns that it should not be).
lintian --fail-on error,warning "$deb" 2> >(grep -v 'running with root privileges' >&2)
# The changelog's latest entry is this version.
version=$(dpkg-deb --field "$deb" Version)
head -n 1 "$source/packaging/changelog" | grep -q "^coeftools ($version) " ||
    { echo "packaging/changelog does not begin with version $version"; exit 1; }
# The programs are linked statically: they need nothing, and the package
# depends on nothing (unless the build was told otherwise, when it may
# depend on the C library alone).
depends=$(dpkg-deb --field "$deb" Depends || true)
for dependency in $(echo "$depends" | tr ',' '\n' | sed 's/(.*//; s/[[:space:]]//g'); do
    case "$dependency" in
    libc6) [ "$static_programs" = OFF ] || { echo "the package depends on $dependency: $depends"; exit 1; } ;;
    *) echo "the package depends on $dependency: $depends"; exit 1 ;;
    esac
done
echo "Depends: ${depends:-nothing}"
dpkg-deb -x "$deb" "$scratch/root"
for file in usr/bin/xfercoef usr/bin/triglist usr/share/man/man1/xfercoef.1.gz usr/share/man/man1/triglist.1.gz; do
    [ -e "$scratch/root/$file" ] || { echo "the package left out $file"; exit 1; }
done

"$source/tests/session.sh" "$source" "$scratch/root/usr/bin/xfercoef" "$scratch/root/usr/bin/triglist"
# The manual page's example, with the packaged tap file, from a writable
# folder.
example=$scratch/root/usr/share/doc/coeftools/examples/lowpass63.txt
[ -e "$example" ] || { echo "the package left out the example"; exit 1; }
zcat "$scratch/root/usr/share/man/man1/xfercoef.1.gz" | grep -q " /usr/share/doc/coeftools/examples/lowpass63.txt " ||
    { echo "the packaged manual page does not name the packaged example"; exit 1; }
(cd "$scratch" && "$scratch/root/usr/bin/xfercoef" --strict "$example" 1024 re.txt im.txt &&
    "$scratch/root/usr/bin/xfercoef" --check "$example" 1024 re.txt im.txt)
cmp "$scratch/re.txt" "$source/examples/lowpass63_re.txt" || { echo "the example's real parts differ"; exit 1; }
echo "package $(basename "$deb") installs, and its programs pass the session"
if [ -z "$masked" ]; then
    echo "skipped: the package was not built with the program file masked (that needs root and a mount namespace)"
    exit 77
fi
