#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
export QT_QPA_PLATFORM=offscreen
cd build
jobs=$(nproc)
status=0
# A test that hangs fails after this many seconds instead of holding the run.
timeout=600
ctest --output-on-failure --timeout "$timeout" -j "$jobs" -LE xvfb || status=1
# Tests of OpenGL views need a real X server.
if ctest -N -L xvfb | grep -q 'Total Tests: [1-9]'; then
  xvfb-run -a ctest --output-on-failure --timeout "$timeout" -j "$jobs" -L xvfb || status=1
fi
exit $status
