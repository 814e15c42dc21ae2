#!/usr/bin/env bash
# Builds the libFuzzer target of the DXF reader with clang (address and
# undefined-behaviour sanitizers) and runs it for a while, seeded with the
# DXF files the tests write.
#   exchange/fuzz/run-fuzz.sh [seconds] [jobs]     (default 60 seconds, 1 job)
# Work files go to build/fuzz-exchange/ of the worktree; crashes are left there as crash-*.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
jobs=${2:-1}
out=build/fuzz-exchange
mkdir -p "$out/dxf-corpus"
sources=(exchange/dxfreader.cpp platform/text/codepage.cpp platform/text/utf8.cpp platform/text/numtext.cpp)
flags=(-std=c++20 -O1 -g -I. -fno-omit-frame-pointer)
sanitize=(-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
clang++ "${flags[@]}" "${sanitize[@]}" exchange/fuzz/dxf_fuzz.cpp "${sources[@]}" -o "$out/dxf_fuzz"

for version in R12 R2000; do
  /usr/bin/python3 exchange/tests/dxfmake.py "$out/dxf-corpus/$version.dxf" "$version" plain
done
printf '  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n 90\n2\n 10\n1\n 20\n2\n  0\nEOF\n' >"$out/dxf-corpus/lw.dxf"

(cd "$out" && ./dxf_fuzz -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -jobs="$jobs" -workers="$jobs" -print_final_stats=1 dxf-corpus)
