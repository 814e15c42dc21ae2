#!/usr/bin/env bash
# Builds the libFuzzer target of the scheme file readers with clang (address
# and undefined-behaviour sanitizers) and runs it for a while, seeded with the
# shipped schemes in both forms.
#   substation/scheme/fuzz/run-fuzz.sh [seconds] [jobs]     (default 60 seconds, 1 job)
# Work files go to build/fuzz-scheme/ of the worktree ($PELTA_FUZZ_DIR-scheme when set); crashes are
# left there as crash-*. The seeds are made from the schemes' sources in data/schemes.
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-60}
jobs=${2:-1}
out=${PELTA_FUZZ_DIR:-build/fuzz}-scheme
mkdir -p "$out/corpus"
sources=(substation/scheme/*.cpp substation/elements/*.cpp substation/view/primitives.cpp
  substation/view/recordingsink.cpp platform/text/*.cpp)
flags=(-std=c++20 -O1 -g -I. -fno-omit-frame-pointer)
sanitize=(-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
clang++ "${flags[@]}" "${sanitize[@]}" substation/scheme/fuzz/scheme_fuzz.cpp "${sources[@]}" -o "$out/scheme_fuzz"
clang++ "${flags[@]}" -DSCHEME_FUZZ_SEEDS substation/scheme/fuzz/scheme_fuzz.cpp "${sources[@]}" \
  -o "$out/scheme_fuzz_seeds"

# Seeds: each shipped scheme as binary (first byte 0) and as tag text (first byte 1).
"$out/scheme_fuzz_seeds" "$out/corpus" data/schemes/[1-5].xml

(cd "$out" && ./scheme_fuzz -max_total_time="$seconds" -max_len=40000 -timeout=10 -rss_limit_mb=2048 \
  -jobs="$jobs" -workers="$jobs" -print_final_stats=1 corpus)
