#!/bin/bash
# The source of libmpeg2 (Debian's mpeg2dec), for the page's MPEG-2
# decoder: fetched once with `apt-get source` into a cache outside the tree
# (~/.cache/kesmor/mpeg2dec-<version>, KESMOR_CACHE names another folder
# than ~/.cache/kesmor) and unpacked there by dpkg-source, which checks
# each file against the checksums of the .dsc (apt-get checked the .dsc
# against the archive's signed index). Prints the unpacked folder; when the
# source cannot be had it prints nothing, says why on stderr and exits 1.
# Run as root on a machine whose apt has no source lines, it adds the
# deb-src entry for bookworm main beside the deb one and runs apt-get update.
#
#   page/mpeg2/source.sh
set -euo pipefail
. "$(dirname "$0")/../../scripts/lib/help.sh"
version=0.5.1-9
cache_root=${KESMOR_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/kesmor}
dir=$cache_root/mpeg2dec-$version
if [ -f "$dir/.complete" ]; then
    echo "$dir/src"
    exit 0
fi
has_src() {
    grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/
}
if ! has_src; then
    if [ "$(id -u)" -ne 0 ]; then
        echo "mpeg2: apt has no source lines (deb-src); as root run page/mpeg2/source.sh" >&2
        exit 1
    fi
    uri=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n 1)
    uri=${uri:-http://deb.debian.org/debian}
    cat >/etc/apt/sources.list.d/debian-src.sources <<SOURCES
Types: deb-src
URIs: $uri
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
    apt-get update >&2 || { echo "mpeg2: apt-get update failed" >&2; exit 1; }
fi
command -v dpkg-source >/dev/null || { echo "mpeg2: dpkg-source is missing (dpkg-dev)" >&2; exit 1; }
mkdir -p "$cache_root"
exec 9>"$cache_root/mpeg2dec.lock"
flock 9
if [ ! -f "$dir/.complete" ]; then
    rm -rf "$dir"
    mkdir -p "$dir/fetch"
    (cd "$dir/fetch" && apt-get source --download-only "mpeg2dec=$version") >"$dir/fetch.log" 2>&1 || {
        echo "mpeg2: apt-get source mpeg2dec=$version failed:" >&2
        tail -n 3 "$dir/fetch.log" >&2
        exit 1
    }
    dpkg-source --require-strong-checksums -x "$dir/fetch/mpeg2dec_$version.dsc" "$dir/src" \
        >>"$dir/fetch.log" 2>&1 || {
        echo "mpeg2: the source does not match its .dsc:" >&2
        tail -n 3 "$dir/fetch.log" >&2
        exit 1
    }
    touch "$dir/.complete"
fi
echo "$dir/src"
