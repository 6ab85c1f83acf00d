#!/bin/bash
# The owner's page's figures, the markdown of BENCHMARKS.md's section
# "page": the size of kesmor.html and what takes its bytes, the time from
# opening it to its first screen, a click to its new screen (headless
# Chromium, file://).
#
#   page/bench/run.sh [jobs]
set -euo pipefail
# --help prints the comment above and does nothing else.
. "$(dirname "$0")/../../scripts/lib/help.sh"
repo=$(cd "$(dirname "$0")/../.." && pwd)
cd "$repo"
page/build.sh "${1:-4}" >/dev/null 2>&1
cd page
npm ci --no-audit --no-fund >/dev/null
node bench/bench.mjs
