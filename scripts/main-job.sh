#!/usr/bin/env bash
# The main job: the furthest the system goes today, on the demo network.
set -euo pipefail
cd "$(dirname "$0")/.."
bin=build/bin
echo "Built into $bin:"
ls -1 "$bin" | sed 's/^/  /'

demo="$bin/demo.mdb"
echo
echo "Demo network $demo:"
build/toolbin/netgen --check "$demo" | sed 's/^/  /'
build/toolbin/netgen --summary "$demo" | sed 's/^/  /'

# The engine runs on a scratch copy: the program folder stays as built.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$demo" "$scratch/demo.mdb"
echo
echo "trelk on the demo network:"
set +e
build/bin/trelk "$scratch/demo.mdb" 2>&1 | sed 's/^/  /'
rc=${PIPESTATUS[0]}
set -e
echo "  (trelk exit code $rc; the engine does not compute yet)"
