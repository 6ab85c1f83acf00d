# shellcheck shell=bash
# The scripts' one set-up of the machine, sourced by each of them:
#
#   . scripts/lib/setup.sh
#   setup_machine <script name> [--mipsel] <package>...
#
# A package is a Debian package name, or "command:package" for a program
# that may come from elsewhere than Debian (a newer Node.js brings its own
# npm): that package counts as missing only when the command is. --mipsel:
# the mipsel architecture must be known to dpkg too (its packages are
# unpacked by scripts/mips-sysroot, not installed).
#
# Run as root it installs what is missing with apt-get; run as another user
# it says what to install and exits 1. When nothing is missing it does
# nothing at all.

# missing_packages <package>...: those of them not installed, one a line.
missing_packages() {
    local p
    for p in "$@"; do
        if [ "${p#*:}" != "$p" ]; then
            command -v "${p%%:*}" >/dev/null || echo "${p#*:}"
        else
            dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q '^install ok installed$' ||
                echo "$p"
        fi
    done
}

has_mipsel() {
    dpkg --print-foreign-architectures | grep -qx mipsel
}

setup_machine() {
    local who=$1 arch='' missing
    shift
    if [ "${1:-}" = --mipsel ]; then
        shift
        has_mipsel || arch=mipsel
    fi
    missing=$(missing_packages "$@" | tr '\n' ' ')
    missing=${missing% }
    [ -z "$missing" ] && [ -z "$arch" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "$who: this machine lacks what it needs. As root run:" >&2
        [ -z "$arch" ] || echo "  dpkg --add-architecture $arch" >&2
        echo "  apt-get update" >&2
        [ -z "$missing" ] || echo "  apt-get install --no-install-recommends $missing" >&2
        echo "or run scripts/$who as root, which does it." >&2
        exit 1
    fi
    [ -z "$arch" ] || dpkg --add-architecture "$arch"
    apt-get update
    # shellcheck disable=SC2086
    [ -z "$missing" ] || DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing
}
