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
python3 - "$demo" <<'PY' 2>/dev/null || echo "  (python3 not at hand: no table summary)"
import sqlite3, sys
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
def one(sql):
    return db.execute(sql).fetchone()
for table in ["Источник тепла", "Потребитель реальный", "Потребитель обобщенный", "Здание", "Узел",
              "Участок теплопровода", "Задвижка", "Диафрагма", "Элеватор", "Насосная станция",
              "Насосный агрегат", "Регулятор давления", "Регулятор расхода", "Узел с заданным напором",
              "Узел подпитки"]:
    print("  %-28s %6d rows" % (table, one('SELECT COUNT(*) FROM "%s"' % table)[0]))
heat, vent, dhw = one('SELECT SUM(otoplz), SUM(ventil), SUM(gvpr) + SUM(gvop) + SUM(gvoo) FROM "Потребитель реальный"')
gen = one('SELECT SUM(otopl_zco) + SUM(ventil_cv) + SUM(gv_pr) FROM "Потребитель обобщенный"')[0] or 0
print("  loads, Gcal/h: heating %.1f, ventilation %.1f, hot water %.1f (real); %.1f (generalised)" % (heat, vent, dhw, gen))
length, dmax = one('SELECT SUM(dlina), MAX(diametr_usl) FROM "Участок теплопровода"')
zmin, zmax = one('SELECT MIN(geodz), MAX(geodz) FROM "Узел"')
print("  pipe sections: %.1f km, largest DN %d; ground levels %.1f .. %.1f m" % (length / 1000, dmax, zmin, zmax))
PY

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
