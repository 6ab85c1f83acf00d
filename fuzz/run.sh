#!/bin/sh
# Builds the fuzz preset and runs the settings-file fuzz target, the
# settings read-back target, the event-sequence target, the play
# information target and the settings-file checker's target (the checker's
# table against what the module loads), then damaged video files in the
# host (fuzz/video/run.sh, in builds with FFmpeg), each for a bounded time: fuzz/run.sh [seconds]
# (default 60 each). New inputs and the
# receiver's disk go to a scratch folder (in memory when /dev/shm exists),
# so the corpus in the tree stays the small seed set; a failing input is
# written to build/fuzz/ as crash-* (or leak-*, timeout-*).
set -eu
seconds=${1:-60}
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j 2 --target fuzz_settings fuzz_events fuzz_readback fuzz_play fuzz_checker
base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
scratch=$(mktemp -d "$base/kesmor-fuzz.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/corpus" "$scratch/disk-settings" "$scratch/disk-events" "$scratch/disk-readback" \
    "$scratch/disk-play" "$scratch/disk-checker" "$scratch/events" "$scratch/readback" "$scratch/play" \
    "$scratch/checker"
# Each target has a receiver's disk of its own, so that no file one leaves
# behind changes what another reads.
KESMOR_FUZZ_DISK="$scratch/disk-settings" build/fuzz/fuzz/fuzz_settings \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$scratch/corpus" fuzz/corpus/settings
# Event sequences are worth more long: every length up to the limit at once.
KESMOR_FUZZ_DISK="$scratch/disk-events" build/fuzz/fuzz/fuzz_events \
    -max_total_time="$seconds" -max_len=1024 -len_control=0 -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$scratch/events" fuzz/events/corpus
# Reads back after saves with faults; longer texts than the other targets.
KESMOR_FUZZ_DISK="$scratch/disk-readback" build/fuzz/fuzz/fuzz_readback \
    -max_total_time="$seconds" -max_len=1024 -len_control=0 -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$scratch/readback" fuzz/readback/corpus
KESMOR_FUZZ_DISK="$scratch/disk-play" build/fuzz/fuzz/fuzz_play \
    -max_total_time="$seconds" -max_len=1024 -len_control=0 -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$scratch/play" fuzz/play/corpus
# The checker's folder is on its own disk.
KESMOR_FUZZ_DISK="$scratch/disk-checker" build/fuzz/checker/fuzz_checker \
    -max_total_time="$seconds" -max_len=4096 -timeout=10 -print_final_stats=1 \
    -artifact_prefix=build/fuzz/ "$scratch/checker" fuzz/corpus/settings
fuzz/video/run.sh "$seconds" "$scratch"
