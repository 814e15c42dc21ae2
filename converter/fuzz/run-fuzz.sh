#!/usr/bin/env bash
# Builds the store's libFuzzer target with clang (address and undefined-behaviour
# sanitizers) and runs it for a while.
#   converter/fuzz/run-fuzz.sh [seconds] [jobs]     (default 60 seconds, 1 job)
# Work files go to build/fuzz/ of the worktree; crashes are left there as crash-*.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
jobs=${2:-1}
out=build/fuzz
mkdir -p "$out/corpus"
sources=(converter/store/*.cpp platform/text/codepage.cpp platform/text/utf8.cpp platform/text/numtext.cpp)
flags=(-std=c++20 -O1 -g -I. -fno-omit-frame-pointer)
clang++ "${flags[@]}" -fsanitize=fuzzer,address,undefined converter/fuzz/store_fuzz.cpp "${sources[@]}" \
  -o "$out/store_fuzz"
clang++ "${flags[@]}" -DSTORE_FUZZ_SEEDS converter/fuzz/store_fuzz.cpp "${sources[@]}" -o "$out/store_fuzz_seeds"
"$out/store_fuzz_seeds" "$out/corpus"
cd "$out"
./store_fuzz -max_total_time="$seconds" -max_len=24576 -timeout=10 -rss_limit_mb=2048 \
  -jobs="$jobs" -workers="$jobs" -print_final_stats=1 corpus
