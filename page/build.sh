#!/bin/bash
# Builds the owner's page build/page/kesmor.html (one self-contained file):
# the glyph table with a PC preset's make_glyphs, the WebAssembly with
# Debian's emscripten (emcmake, build/page/wasm), with the MPEG-2 decoder
# where libmpeg2's source can be had (page/mpeg2/source.sh; without it the
# page names MPEG-2 recordings as ones it cannot decode, and
# build/page/mpeg2.txt says why), then the page with its guide
# (make_page.py). The preset is configured where it is not yet.
#
#   page/build.sh [jobs]
#   KESMOR_PRESET   the PC preset whose make_glyphs and version are used
#                   (default pc; the test command's is asan)
set -euo pipefail
# --help prints the comment above and does nothing else.
. "$(dirname "$0")/../scripts/lib/help.sh"
repo=$(cd "$(dirname "$0")/.." && pwd)
cd "$repo"
jobs=${1:-4}
# emscripten's JavaScript optimizer needs Debian's acorn, which a newer
# Node.js on the PATH finds only so.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}
if ! command -v emcc >/dev/null; then
    echo "page: emscripten is missing (apt-get install emscripten)" >&2
    exit 1
fi
preset=${KESMOR_PRESET:-pc}
mkdir -p build/page
[ -f "build/$preset/CMakeCache.txt" ] || cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs" --target make_glyphs >/dev/null
"build/$preset/page/make_glyphs" >build/page/glyph_table.cpp.new
if ! cmp -s build/page/glyph_table.cpp.new build/page/glyph_table.cpp; then
    mv build/page/glyph_table.cpp.new build/page/glyph_table.cpp
else
    rm build/page/glyph_table.cpp.new
fi
# build/page/mpeg2.txt: "built", or "missing: <why>" (which the page's
# tests give as the reason they skip its MPEG-2 test).
mpeg2_source=
if mpeg2_source=$(page/mpeg2/source.sh 2>build/page/mpeg2.log); then
    echo built >build/page/mpeg2.txt
else
    echo "missing: libmpeg2's source cannot be had here ($(tail -n 1 build/page/mpeg2.log))" \
        >build/page/mpeg2.txt
    echo "page: $(cat build/page/mpeg2.txt); the page is built without its MPEG-2 decoder" >&2
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "build/$preset/CMakeCache.txt")
# Through the preset's compiler cache where it uses one (KESMOR_CCACHE).
launcher=
if grep -q '^KESMOR_CCACHE:BOOL=ON$' "build/$preset/CMakeCache.txt"; then
    launcher=$(sed -n 's/^KESMOR_CCACHE_PROGRAM:FILEPATH=\(.*ccache\)$/\1/p' \
        "build/$preset/CMakeCache.txt")
fi
emcmake cmake -S page/wasm -B build/page/wasm -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_COMPILER_LAUNCHER="$launcher" -DCMAKE_CXX_COMPILER_LAUNCHER="$launcher" \
    -DGLYPH_TABLE="$repo/build/page/glyph_table.cpp" -DKESMOR_VERSION="$version" \
    -DMPEG2_SOURCE="$mpeg2_source" \
    >build/page/configure.log 2>&1 ||
    { cat build/page/configure.log >&2; exit 1; }
cmake --build build/page/wasm -j "$jobs" >/dev/null
mpeg2_js=-
[ -z "$mpeg2_source" ] || mpeg2_js=build/page/wasm/mpeg2_wasm.js
python3 page/make_page.py "$version" build/page/wasm/kesmor_wasm.js "$mpeg2_js" docs/manual.md \
    build/page/kesmor.html
echo "page: build/page/kesmor.html ($(stat -c %s build/page/kesmor.html) bytes)"
