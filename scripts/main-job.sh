#!/usr/bin/env bash
# The main job: the furthest the system goes today.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
echo "Built into $bin:"
ls -1 "$bin" | sed 's/^/  /'
