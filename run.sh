#!/usr/bin/env bash
# Installs what is missing, builds, and runs the main job on the demo network.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh
./scripts/main-job.sh
