#!/bin/bash
# The owner's recording in the page, the markdown of BENCHMARKS.md's section
# "recording": a large H.264 transport stream (a 40-minute clip with null
# packets between its packets, about 4 GB, as a high-definition recording's
# bit rate makes it), and, where the page has its MPEG-2 decoder, an MPEG-2
# one made the same way: its first picture and the pictures of a list of jumps
# in kesmor.html (headless Chromium, file://), beside the PC host's own
# open and seeks on the same file in the same run (page/bench/host_seek).
#
#   page/bench/recording.sh [pc build folder] [jobs]
set -euo pipefail
# --help prints the comment above and does nothing else.
. "$(dirname "$0")/../../scripts/lib/help.sh"
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"
build=$(cd "${1:-$repo/build/pc}" && pwd)
jobs=${2:-4}
[ -f "$build/CMakeCache.txt" ] || { echo "bench recording: no build in $build" >&2; exit 1; }
cmake --build "$build" -j "$jobs" --target host_seek make_clip tap_video >/dev/null
page/build.sh "$jobs" >/dev/null 2>&1
work=$build/bench-recording
mkdir -p "$work"
kinds=(h264-ts)
[ "$(cat build/page/mpeg2.txt)" != built ] || kinds+=(broadcast)
cd page
npm ci --no-audit --no-fund >/dev/null
for kind in "${kinds[@]}"; do
    clip=$work/$kind-2400.ts
    [ -f "$clip" ] || "$build/tools/clips/make_clip" "$clip" "$kind" 2400 >/dev/null 2>&1
    [ "$kind" = h264-ts ] || echo
    KESMOR_BUILD=$build node bench/recording.mjs "$clip" "$work/large.ts" "$build/page/host_seek" \
        "$kind"
    rm -f "$work/large.ts"
done
