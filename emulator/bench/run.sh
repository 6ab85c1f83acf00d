#!/bin/bash
# The emulator's figures, the markdown of BENCHMARKS.md's section
# "emulator": key click to new screen painted in headless Chromium with the
# server's share, PNG encoding of one screen, the server's memory; or, with
# "memory", the server's memory over 5000 presses (bench/memory.mjs).
#
#   emulator/bench/run.sh [build folder] [memory]    default build/pc
set -euo pipefail
# --help prints the comment above and does nothing else.
. "$(dirname "$0")/../../scripts/lib/help.sh"
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$repo" && cd "${1:-build/pc}" && pwd)
cmake --build "$build" -j 2 --target tap_web tap_run bench_png >/dev/null
cd "$repo/emulator"
npm ci --no-audit --no-fund >/dev/null
if [ "${2:-}" = memory ]; then
    node bench/memory.mjs "$build"
else
    node bench/bench.mjs "$build"
fi
