#!/usr/bin/env bash
# Builds the libFuzzer targets of the DXF reader and of the shapefile reader
# with clang (address and undefined-behaviour sanitizers) and runs each for a
# while, seeded with files the tests write.
#   exchange/fuzz/run-fuzz.sh [seconds] [jobs]     (default 60 seconds, 1 job)
# Work files go to build/fuzz-exchange/ of the worktree ($PELTA_FUZZ_DIR-exchange when set); crashes are
# left there as crash-*.
set -euo pipefail
cd "$(dirname "$0")/../.."
seconds=${1:-60}
jobs=${2:-1}
out=${PELTA_FUZZ_DIR:-build/fuzz}-exchange
mkdir -p "$out/dxf-corpus" "$out/shape-corpus"
sources=(exchange/dxfreader.cpp platform/text/*.cpp)
flags=(-std=c++20 -O1 -g -I. -fno-omit-frame-pointer)
sanitize=(-fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined)
clang++ "${flags[@]}" "${sanitize[@]}" exchange/fuzz/dxf_fuzz.cpp "${sources[@]}" -o "$out/dxf_fuzz"
clang++ "${flags[@]}" "${sanitize[@]}" exchange/fuzz/shape_fuzz.cpp exchange/shapereader.cpp \
  dbaccess/mapshape.cpp dbaccess/shapegeometry.cpp dbaccess/schemerotation.cpp platform/dao/variant.cpp \
  platform/dao/oledate.cpp gis/core/gausskruger.cpp gis/core/mercator.cpp \
  "${sources[@]:1}" -lshp -o "$out/shape_fuzz"

for version in R12 R2000; do
  /usr/bin/python3 exchange/tests/dxfmake.py "$out/dxf-corpus/$version.dxf" "$version" plain
done
printf '  0\nSECTION\n  2\nENTITIES\n  0\nLWPOLYLINE\n 90\n2\n 10\n1\n 20\n2\n  0\nEOF\n' >"$out/dxf-corpus/lw.dxf"

# Shapefile seeds: triples pyshp writes, packed as the target reads them.
for which in multipart points; do
  /usr/bin/python3 exchange/tests/shpprobe.py write "$out/seed-$which" "$which"
  /usr/bin/python3 - "$out/seed-$which" "$out/shape-corpus/$which" <<'PY'
import struct, sys
base, target = sys.argv[1], sys.argv[2]
shp, shx, dbf = (open(base + ext, "rb").read() for ext in (".shp", ".shx", ".dbf"))
open(target, "wb").write(struct.pack("<HH", len(shp), len(shx)) + shp + shx + dbf)
PY
done

(cd "$out" && ./shape_fuzz -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -jobs="$jobs" -workers="$jobs" -print_final_stats=1 shape-corpus)
(cd "$out" && ./dxf_fuzz -max_total_time="$seconds" -max_len=20000 -timeout=10 -rss_limit_mb=2048 \
  -jobs="$jobs" -workers="$jobs" -print_final_stats=1 dxf-corpus)
