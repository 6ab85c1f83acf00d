# shellcheck shell=bash
# Sourced by a script right after its `set -euo pipefail`, with the script's
# own arguments: --help or -h prints the script's head comment (its second
# line up to `set -euo pipefail`, without the comment marks) and ends the
# script, which then does nothing else.
case ${1:-} in
-h | --help)
    sed -n '2,/^set -euo/{/^#/{s/^# \{0,1\}//;p}}' "$0"
    exit 0
    ;;
esac
