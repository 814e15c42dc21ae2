#!/usr/bin/env bash
# Builds the libFuzzer target of the scheme file readers with clang (address
# and undefined-behaviour sanitizers) and runs it for a while, seeded with the
# shipped schemes in both forms.
#   substation/scheme/fuzz/run-fuzz.sh [seconds] [jobs]     (default 60 seconds, 1 job)
# Work files go to build/fuzz-scheme/ of the worktree; crashes are left there as crash-*.
# The shipped schemes must have been built (build/bin/Схемы).
set -euo pipefail
cd "$(dirname "$0")/../../.."
seconds=${1:-60}
jobs=${2:-1}
out=build/fuzz-scheme
mkdir -p "$out/corpus"
sources=(substation/scheme/*.cpp substation/elements/*.cpp substation/view/primitives.cpp
  substation/view/recordingsink.cpp platform/text/codepage.cpp platform/text/utf8.cpp platform/text/numtext.cpp)
flags=(-std=c++20 -O1 -g -I. -fno-omit-frame-pointer)
sanitize=(-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
clang++ "${flags[@]}" "${sanitize[@]}" substation/scheme/fuzz/scheme_fuzz.cpp "${sources[@]}" -o "$out/scheme_fuzz"

# Seeds: each shipped scheme as binary (first byte 0) and as tag text (first byte 1).
for n in 1 2 3 4 5; do
  { printf '\x00'; cat "build/bin/Схемы/$n.con"; } >"$out/corpus/binary-$n"
  { printf '\x01'; cat "data/schemes/$n.xml"; } >"$out/corpus/tagtext-$n"
done

(cd "$out" && ./scheme_fuzz -max_total_time="$seconds" -max_len=40000 -timeout=10 -rss_limit_mb=2048 \
  -jobs="$jobs" -workers="$jobs" -print_final_stats=1 corpus)
