#!/usr/bin/env bash
# Builds the project with AddressSanitizer and UndefinedBehaviorSanitizer into
# a folder of its own (build-asan/ unless PELTA_SANITIZE_DIR names another),
# runs the main job on the demo network, the engine on a generated network of
# 10^4 consumers, the whole test suite and each fuzzer for a short while, and
# fails when a test or a fuzzer fails or a sanitizer reported anything. Every
# report is kept under the folder's sanitizer/ and printed at the end.
#
#   scripts/sanitize.sh [-jN]      (jobs for the build and the tests, default -j3)
#   PELTA_FUZZ_SECONDS=N           (seconds of each fuzzer's run, default 30)
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=${1:--j3}
dir=${PELTA_SANITIZE_DIR:-build-asan}
flags="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"

# -O1 keeps the reports' stacks whole and builds faster than the release's -O2;
# -g1 keeps their functions and lines in a much smaller folder than -g.
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null || exit 1
# The programs and what the program folder holds for them first: the main job
# and the large network run while the tests are still to build, so a loaded
# machine reports them early.
cmake --build "$dir" "$jobs" --target trelk netgen netgen_demo pelta pelta3cnv data_databases data_city_list \
  data_form_descriptions heatloss_scripts excel_lists piezo_templates shipped_schemes archivegen_demo || exit 1

reports=$(realpath "$dir")/sanitizer
rm -rf "$reports"
mkdir -p "$reports"
# Each process writes its reports to a file of its own there (asan.PID,
# ubsan.PID), also where a script throws its standard error away. Leaks are
# left out: the toolkit and the drivers keep memory to the end on purpose.
export ASAN_OPTIONS="log_path=$reports/asan:detect_leaks=0:halt_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="log_path=$reports/ubsan:print_stacktrace=1:halt_on_error=1"
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY

status=0
echo "== main job"
# A report that reaches the job's output rather than a file fails it too.
PELTA_BUILD_DIR="$dir" scripts/main-job.sh 2>&1 | tee "$reports/../main-job.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
if grep -q -e ': runtime error: ' -e '==[0-9]*==ERROR: ' "$reports/../main-job.log"; then status=1; fi

echo "== trelk on a generated network of 10^4 consumers"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if "$dir"/toolbin/netgen --consumers 10000 --seed 3 --out "$scratch/net.mdb" --program-dir "$dir/bin"; then
  for options in "-dross -dross_yes" ""; do
    echo "trelk net.mdb -Tn -25 $options"
    # shellcheck disable=SC2086
    "$dir"/bin/trelk "$scratch/net.mdb" -Tn -25 $options >"$scratch/trelk.log" 2>&1
    rc=$?
    tail -3 "$scratch/trelk.log" | sed 's/^/  /'
    echo "  (exit code $rc)"
    # The run's own codes say how the calculation went; a signal is a crash.
    [ "$rc" -lt 128 ] || status=1
  done
else
  status=1
fi

echo "== build of the tests"
cmake --build "$dir" "$jobs" || exit 1

echo "== tests"
(cd "$dir" && ctest --output-on-failure "$jobs" -LE xvfb) 2>&1 | tee "$reports/../tests.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
if (cd "$dir" && ctest -N -L xvfb | grep -q 'Total Tests: [1-9]'); then
  (cd "$dir" && xvfb-run -a ctest --output-on-failure -j2 -L xvfb) 2>&1 | tee -a "$reports/../tests.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
fi
echo "== fuzzers, a short run each"
# Each script builds its targets with clang from the sources alone and runs them.
for script in converter/fuzz/run-fuzz.sh exchange/fuzz/run-fuzz.sh gis/raster/fuzz/run-fuzz.sh \
  substation/scheme/fuzz/run-fuzz.sh; do
  log="$reports/../fuzz-$(basename "$(dirname "$(dirname "$script")")").log"
  PELTA_FUZZ_DIR="$dir/fuzz" timeout 3600 "$script" "${PELTA_FUZZ_SECONDS:-30}" 1 >"$log" 2>&1
  rc=$?
  echo "$script: exit code $rc, $(grep -c '^Done [0-9]* runs' "$log") run(s) done"
  if [ "$rc" -ne 0 ]; then
    tail -20 "$log" | sed 's/^/  /'
    status=1
  fi
done

# Reports that reached a failed test's output rather than a file.
if grep -q -e ': runtime error: ' -e '==[0-9]*==ERROR: ' "$reports/../tests.log"; then
  echo "== sanitizer reports in the tests' output"
  grep -h -e '^SUMMARY: ' -e ': runtime error: ' "$reports/../tests.log" | sed "s|$PWD/||g" | sort | uniq -c
  status=1
fi

if compgen -G "$reports/*" >/dev/null; then
  echo "== sanitizer reports"
  for report in "$reports"/*; do
    echo "-- $report"
    cat "$report"
  done
  # One line per kind and place, with the number of reports that gave it.
  echo "== sanitizer findings"
  grep -h -e '^SUMMARY: ' -e ': runtime error: ' "$reports"/* | sed "s|$PWD/||g" | sort | uniq -c
  status=1
else
  echo "== no sanitizer report files"
fi
exit $status
