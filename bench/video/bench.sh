#!/bin/bash
# Generator of the BENCHMARKS.md section "video": key-to-frame times of a
# played video file for each kind of clip, the decoder's seeks against an
# exact seek from a key-frame index (its anchor), and the memory each holds.
# Prints markdown.
#   bench/video/bench.sh [pc build folder]    default: build/pc
set -euo pipefail
# --help prints the comment above and does nothing else.
. "$(dirname "$0")/../../scripts/lib/help.sh"

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$repo/build/pc}
if ! cmake --build "$build" -j 2 --target bench_video >/dev/null 2>&1; then
    echo "bench video: no bench_video in $build (a PC build with FFmpeg's libraries)" >&2
    exit 1
fi
"$build/bench/video/bench_video" "$build/bench-video"
