#!/bin/sh
# The video fuzz target for a bounded time: fuzz/video/run.sh <seconds>
# <scratch folder>, from fuzz/run.sh once the fuzz preset is configured.
# Its corpus starts from small clips made in the scratch folder (MPEG-TS,
# a cut one, MP4, Matroska, WebM, NUT); a failing input goes to
# build/fuzz/ as crash-* (or leak-*, timeout-*).
set -eu
seconds=$1
scratch=$2
if ! cmake --build --preset fuzz --target help | grep -qw fuzz_video; then
    echo "fuzz/video: no fuzz_video target (a build without FFmpeg's libraries); not run" >&2
    exit 0
fi
cmake --build --preset fuzz -j 2 --target fuzz_video
mkdir -p "$scratch/video" "$scratch/video-disk"
KESMOR_FUZZ_DISK="$scratch/video-disk" KESMOR_FUZZ_SEEDS="$scratch/video" \
    build/fuzz/fuzz/video/fuzz_video -max_total_time="$seconds" -max_len=65536 -timeout=20 \
    -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build/fuzz/ "$scratch/video"
