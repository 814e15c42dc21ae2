#!/usr/bin/env bash
# The main job: the furthest the system goes today, on the demo network.
set -euo pipefail
cd "$(dirname "$0")/.."
# The build to run: build/ unless PELTA_BUILD_DIR names another (scripts/sanitize.sh).
build=${PELTA_BUILD_DIR:-build}
bin=$build/bin
echo "Built into $bin:"
ls -1 "$bin" | sed 's/^/  /'

demo="$bin/demo.mdb"
# What the job shows lands here: the demo's summary and the picture of pelta beside it.
out=$build/main-job
mkdir -p "$out"
echo
echo "Demo network $demo:"
"$build"/toolbin/netgen --check "$demo" --registry "$bin/PS.mdb" --program-dir "$bin" | sed 's/^/  /'
"$build"/toolbin/netgen --summary "$demo" | tee "$out/summary.txt" | sed 's/^/  /'

# The engine runs on a scratch copy: the program folder stays as built.
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp "$demo" "$scratch/demo.mdb"
echo
echo "trelk on the demo network, as an engineer takes a new network at the design outdoor temperature (-32 °C):"
echo "a throttling run that stores the consumers' resistances and design flows, then the regime."
set +e
for options in "-dross -dross_yes" ""; do
  echo
  echo "trelk demo.mdb -Tn -32 $options"
  # shellcheck disable=SC2086
  "$build"/bin/trelk "$scratch/demo.mdb" -Tn -32 $options 2>/dev/null | sed 's/^/  /'
  rc=${PIPESTATUS[0]}
  echo "  (trelk exit code $rc: 2 when the thermal part was skipped, plus 4 when a fragment did not converge, plus 8 when part of the network was left without a calculation)"
done

# The regime again at the moment of the demo's telemetry: every solved
# fragment is compared with the measured values of its source (RASPAR_OUT and
# the operations-analysis database in the user data folder, here a scratch one).
moment="2025-1-15 3:0:0"
echo
echo "trelk demo.mdb -Tn -24 -time \"$moment\" (the regime compared with the telemetry of that moment, -24 °C outdoors)"
XDG_DATA_HOME="$scratch/data" "$build"/bin/trelk "$scratch/demo.mdb" -Tn -24 -time "$moment" >/dev/null 2>&1
echo "  (trelk exit code $?)"
echo "  RASPAR_OUT, calculated beside measured:"
sqlite3 -header -column "$scratch/demo.mdb" \
  "SELECT kod_stroki, round(G, 1) AS G, round(G_pod_fakt, 1) AS G_fakt, round(G_pod_otkl, 1) AS G_otkl,
          round(pP, 3) AS pP, round(pP_fakt, 3) AS pP_fakt, round(pP_pod_otkl, 3) AS pP_otkl,
          round(tP, 1) AS tP, round(tP_fakt, 1) AS tP_fakt
     FROM RASPAR_OUT WHERE pP IS NOT NULL" | sed 's/^/    /'
echo "  rows of the moment in the analysis database: $(sqlite3 "$scratch/data/Orvest LTD/trelk/База анализа работы.mdb" 'SELECT COUNT(*) FROM Base')"

# The heat-loss norms mode for the demo's first source, ТЭЦ-1 (source code 1).
echo
echo "trelk demo.mdb -poteri 1 (normative heat losses of the network of ТЭЦ-1)"
"$build"/bin/trelk "$scratch/demo.mdb" -poteri 1 >/dev/null 2>&1
echo "  (trelk exit code $?: 3 when its inputs were refused)"
for table in TEPLO_OUT UT_TEPLO_OUT UT_KTP_OUT; do
  echo "  $table: $(sqlite3 "$scratch/demo.mdb" "SELECT COUNT(*) FROM $table") rows"
done
echo "  season loss of the network (Gcal): $(sqlite3 "$scratch/demo.mdb" 'SELECT round(SUM(q), 1) FROM UT_TEPLO_OUT')"
set -e

# pelta: started headless on the scratch copy the runs wrote their results
# into, with its own profile, logged in as the built-in administrator (the
# password goes in on standard input): the town's map under the scheme, the
# sections coloured by their specific head loss of the last run (UT_OUT a18,
# "Участки"), and its main window saved as a picture beside the summary.
echo
echo "pelta on the demo network (headless):"
cp "$scratch/demo.mdb" "$scratch/pelta-demo.mdb"
mkdir -p "$scratch/config/Orvest LTD"
printf '[Settings]\nNavigator=1\nLeftBar=1\nIsGeobaza=1\n' >"$scratch/config/Orvest LTD/pelta.ini"
picture=$out/demo.png
if XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data" QT_QPA_PLATFORM=offscreen \
    "$build"/bin/pelta --user "Администратор" --password-stdin --colour-sections a18 \
    --screenshot "$picture" "$scratch/pelta-demo.mdb" <"$build"/data/secrets/admin-password 2>&1 |
    { grep -v -e 'This plugin does not support' -e XDG_RUNTIME_DIR || true; } | sed 's/^/  /'; then
  echo "  the main window with the demo network, its map and its results: $picture (summary: $out/summary.txt)"
else
  echo "  pelta did not start"
fi

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo
  echo "Opening pelta on the demo network (log in as Администратор with the build setting PELTA_ADMIN_PASSWORD)."
  "$build"/bin/pelta "$scratch/pelta-demo.mdb" || true
else
  echo
  echo "No display here. To open pelta on the demo network on a desktop:"
  echo "  $build/bin/pelta $build/bin/demo.mdb"
  echo "(log in as Администратор with the password of the build setting PELTA_ADMIN_PASSWORD)"
fi
