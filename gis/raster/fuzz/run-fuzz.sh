#!/usr/bin/env bash
# Builds the libFuzzer target of the raster readers (run-length and LZW
# decoders, block and plane raster files, GIF reader) with clang under the
# address and undefined-behaviour sanitizers and runs it for a while.
#   gis/raster/fuzz/run-fuzz.sh [seconds] [jobs]     (default 60 seconds, 1 job)
# Work files go to build/fuzz/ of the worktree (or $PELTA_FUZZ_DIR); crashes are left there as crash-*.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-60}
jobs=${2:-1}
out=${PELTA_FUZZ_DIR:-build/fuzz}
mkdir -p "$out/raster-corpus"
sources=(gis/raster/rastercodec.cpp gis/raster/rasterfile.cpp gis/raster/gifreader.cpp)
flags=(-std=c++20 -O1 -g -I. -fno-omit-frame-pointer)
sanitize=(-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

clang++ "${flags[@]}" "${sanitize[@]}" gis/raster/fuzz/raster_fuzz.cpp "${sources[@]}" -o "$out/raster_fuzz"
clang++ "${flags[@]}" -DRASTER_FUZZ_SEEDS gis/raster/fuzz/raster_fuzz.cpp "${sources[@]}" \
  gis/raster/rasterconvert.cpp gis/raster/bmpheader.cpp -ljpeg -ltiff -pthread -o "$out/raster_fuzz_seeds"
# Seeds: the codecs' streams, a converted picture, the plane fixtures and GIFs
# of the test folder when the build made them.
fixtures=build/gis/raster/tests/fixtures
"$out/raster_fuzz_seeds" "$out/raster-corpus" $(ls "$fixtures"/*.ggg "$fixtures"/pictures/*.gif 2>/dev/null || true)

(cd "$out" && ./raster_fuzz -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -jobs="$jobs" -workers="$jobs" -print_final_stats=1 raster-corpus)
