#!/usr/bin/env bash
# Builds the libFuzzer targets of the store and of the converter's readers of
# old files with clang (address and undefined-behaviour sanitizers) and runs
# each for a while.
#   converter/fuzz/run-fuzz.sh [seconds] [jobs]     (default 60 seconds each, 1 job)
# Work files go to build/fuzz/ of the worktree (or $PELTA_FUZZ_DIR); crashes are left there as crash-*.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
jobs=${2:-1}
out=${PELTA_FUZZ_DIR:-build/fuzz}
mkdir -p "$out/corpus" "$out/readers-corpus"
# The whole text library: a source it gains is never missing here.
store_sources=(converter/store/*.cpp platform/text/*.cpp)
reader_sources=(converter/core/oldproject.cpp converter/core/oldprojectcheck.cpp converter/core/oldrow.cpp
  converter/core/oldlayout.cpp converter/core/oldtext.cpp converter/core/oldscheme.cpp converter/core/helptexts.cpp)
flags=(-std=c++20 -O1 -g -I. -fno-omit-frame-pointer)
sanitize=(-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)

clang++ "${flags[@]}" "${sanitize[@]}" converter/fuzz/store_fuzz.cpp "${store_sources[@]}" -o "$out/store_fuzz"
clang++ "${flags[@]}" -DSTORE_FUZZ_SEEDS converter/fuzz/store_fuzz.cpp "${store_sources[@]}" -o "$out/store_fuzz_seeds"
"$out/store_fuzz_seeds" "$out/corpus"
clang++ "${flags[@]}" "${sanitize[@]}" converter/fuzz/readers_fuzz.cpp "${reader_sources[@]}" \
  "${store_sources[@]}" -o "$out/readers_fuzz"

# Seeds of the readers: the test fixtures, each behind the byte that chooses its reader.
fixtures=converter/pelta3cnv/tests/fixtures
seed() { { printf "\\x$1"; cat "$2"; } >"$out/readers-corpus/$3"; }
seed 00 "$fixtures/standard.mag" project
seed 01 "$fixtures/standard.cxe" scheme
seed 02 "$fixtures/standard.txt" txt
seed 03 "$fixtures/standard.txt2" txt2
seed 04 "$fixtures/devuzed.hlp" help

run() {
  local target=$1 corpus=$2
  (cd "$out" && "./$target" -max_total_time="$seconds" -max_len=40000 -timeout=10 -rss_limit_mb=2048 \
    -jobs="$jobs" -workers="$jobs" -print_final_stats=1 "$corpus")
}
run store_fuzz corpus
run readers_fuzz readers-corpus
