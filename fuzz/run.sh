#!/bin/bash
# Builds the fuzz preset and runs every fuzz target side by side for one
# budget of wall-clock time: fuzz/run.sh [seconds] (default 60; the whole
# run takes that long plus the build). The targets: the settings file, the
# settings read back after saves with faults, event sequences, the play
# information, the settings-file checker against what the module loads,
# and damaged video files in the host (in builds with FFmpeg).
#
# Every 20 s a line "progress: ..." says how many inputs each target has
# run; at the end one line per target says what it ran, or why it failed
# (then the end of its log follows). Each target's libFuzzer output goes to
# build/fuzz/logs/<target>.log; new inputs and the receiver's disks go to a
# scratch folder (in memory when /dev/shm exists), so the corpus in the
# tree stays the small seed set; a failing input is written to build/fuzz/
# as crash-* (or leak-*, timeout-*).
#
#   KESMOR_JOBS   build jobs (default: the machine's cores)
set -euo pipefail
# --help prints the comment above and does nothing else.
. "$(dirname "$0")/../scripts/lib/help.sh"
seconds=${1:-60}
jobs=${KESMOR_JOBS:-$(nproc)}
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"

# The targets: "name|program|libFuzzer options|seed corpus". Each has a
# receiver's disk of its own, so that no file one leaves behind changes
# what another reads.
targets=(
    "settings|fuzz/fuzz_settings|-max_len=4096|fuzz/corpus/settings"
    # Event sequences are worth more long: every length up to the limit at once.
    "events|fuzz/fuzz_events|-max_len=1024 -len_control=0|fuzz/events/corpus"
    # Reads back after saves with faults; longer texts than the other targets.
    "readback|fuzz/fuzz_readback|-max_len=1024 -len_control=0|fuzz/readback/corpus"
    "play|fuzz/fuzz_play|-max_len=1024 -len_control=0|fuzz/play/corpus"
    "checker|fuzz/fuzz_checker|-max_len=4096|fuzz/corpus/settings"
)
cmake --preset fuzz >/dev/null
# The video target exists only where FFmpeg's libraries are; it makes its
# own seed clips (KESMOR_FUZZ_SEEDS) in its corpus folder, beside the files
# of fuzz/video/corpus that it once failed on.
if cmake --build --preset fuzz --target help | grep -w fuzz_video >/dev/null; then
    targets+=("video|fuzz/video/fuzz_video|-max_len=65536 -timeout=20 -rss_limit_mb=2048|fuzz/video/corpus")
else
    echo "fuzz: no fuzz_video target (a build without FFmpeg's libraries); not run"
fi

names=()
programs=()
for entry in "${targets[@]}"; do
    IFS='|' read -r name program _ _ <<<"$entry"
    names+=("$name")
    programs+=("${program##*/}")
done
cmake --build --preset fuzz -j "$jobs" --target "${programs[@]}"

base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
scratch=$(mktemp -d "$base/kesmor-fuzz.XXXXXX")
logs=build/fuzz/logs
rm -rf "$logs"
mkdir -p "$logs"
declare -A pid
# shellcheck disable=SC2317 # run by the trap below
cleanup() {
    local n
    for n in "${!pid[@]}"; do kill "${pid[$n]}" 2>/dev/null || true; done
    rm -rf "$scratch"
}
trap cleanup EXIT

for entry in "${targets[@]}"; do
    IFS='|' read -r name program options seeds <<<"$entry"
    mkdir "$scratch/$name" "$scratch/disk-$name"
    [ "$seeds" = - ] && seeds=
    # shellcheck disable=SC2086
    KESMOR_FUZZ_DISK="$scratch/disk-$name" KESMOR_FUZZ_SEEDS="$scratch/$name" \
        "build/fuzz/$program" -max_total_time="$seconds" -timeout=10 $options \
        -print_final_stats=1 -artifact_prefix=build/fuzz/ "$scratch/$name" $seeds \
        >"$logs/$name.log" 2>&1 &
    pid[$name]=$!
done

# runs_of <name>: the inputs the target has run so far (its last status line).
runs_of() {
    sed -n 's/^#\([0-9]*\).*/\1/p' "$logs/$1.log" | tail -n 1
}

start=$SECONDS
next=$((start + 20))
while :; do
    running=0
    for name in "${names[@]}"; do
        kill -0 "${pid[$name]}" 2>/dev/null && running=$((running + 1))
    done
    [ "$running" -eq 0 ] && break
    if [ "$SECONDS" -ge "$next" ]; then
        line="progress: fuzz $((SECONDS - start))/$seconds s, $running running:"
        for name in "${names[@]}"; do line+=" $name $(runs_of "$name")"; done
        echo "$line"
        next=$((next + 20))
    fi
    sleep 1
done

failed=0
for name in "${names[@]}"; do
    status=0
    wait "${pid[$name]}" || status=$?
    unset "pid[$name]"
    if [ "$status" -eq 0 ]; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/$name.log")
        edges=$(sed -n 's/.*cov: \([0-9]*\).*/\1/p' "$logs/$name.log" | tail -n 1)
        echo "fuzz: $name passed, ${runs:-0} inputs, ${edges:-0} edges"
    else
        failed=1
        echo "fuzz: $name FAILED (log: $logs/$name.log), its end:"
        tail -n 40 "$logs/$name.log"
    fi
done
exit "$failed"
