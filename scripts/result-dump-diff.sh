#!/usr/bin/env bash
# Dumps every table of a scheme database in key order and compares two runs.
#
#   result-dump-diff.sh dump DB DIR            one file per table under DIR
#   result-dump-diff.sh diff DB_A DB_B         compares two databases table by table
#   result-dump-diff.sh runs OLD_BIN NEW_BIN NETWORK [WORK]
#       runs the sequence below with the trelk of each program folder on its
#       own copy of NETWORK (a tenth of the real consumers made automated
#       first) and compares both copies after every run; the dumps stay in
#       WORK (default: a temporary folder, removed at the end).
#
# Every value is written with SQLite's quote(), which keeps a double's every
# bit and tells an integer from a real, so equal dumps mean equal tables.
# Exit code 0 when everything compared is identical, 1 otherwise.
#
# With OLD_PASSWORD or NEW_PASSWORD set, `runs` encrypts that side's copy with
# it (the dbpassword tool beside the side's program folder, BIN/../toolbin),
# hands it to trelk on its pipe, and dumps a plain copy the tool makes.
set -euo pipefail

# The runs an engineer makes on a new network: throttling, regime, the summer
# regime, the throttling with the temperature graphs, the regime after it.
runs=("-Tn -25 -dross -dross_yes" "-Tn -25" "-Tn -25 -leto" "-Tn -25 -dross -dross_yes -tg" "-Tn -25")

die() {
  echo "result-dump-diff: $*" >&2
  exit 2
}

# Every table: its name, its definition, then its rows, every column quoted,
# in rowid order; one file per table under DIR, named by position.
dump() {
  local db=$1 dir=$2
  [[ -f $db ]] || die "no database $db"
  mkdir -p "$dir"
  # SQLite writes the statements that list the tables, then runs them.
  sqlite3 -batch -noheader "$db" "
    SELECT 'SELECT ''TABLE '' || ' || quote(m.name) || ';' || char(10)
        || 'SELECT sql FROM sqlite_master WHERE type = ''table'' AND name = ' || quote(m.name) || ';' || char(10)
        || 'SELECT ' || (SELECT group_concat('quote(\"' || replace(p.name, '\"', '\"\"') || '\")', ' || ''|'' || ')
                           FROM pragma_table_info(m.name) AS p)
        || ' FROM \"' || replace(m.name, '\"', '\"\"') || '\" ORDER BY rowid;'
      FROM sqlite_master AS m
     WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite_%'
     ORDER BY m.name" |
    sqlite3 -batch -noheader "$db" |
    awk -v dir="$dir" '/^TABLE / { if (out) close(out); out = sprintf("%s/%04d.dump", dir, ++n) } { print > out }'
}

# Compares two dump folders; prints one line per table that differs.
compare() {
  local a=$1 b=$2 status=0
  if ! diff -q <(head -qn1 "$a"/*.dump) <(head -qn1 "$b"/*.dump) >/dev/null; then
    echo "  the two databases hold different tables"
    diff <(head -qn1 "$a"/*.dump) <(head -qn1 "$b"/*.dump) | sed 's/^/    /' | head -20
    return 1
  fi
  local rows=0 tables=0
  for file in "$a"/*.dump; do
    local name
    name=$(basename "$file")
    tables=$((tables + 1))
    rows=$((rows + $(wc -l <"$file") - 2))
    if ! cmp -s "$file" "$b/$name"; then
      status=1
      echo "  differs: $(head -n1 "$file") ($(diff "$file" "$b/$name" | grep -c '^[<>]') lines)"
      diff "$file" "$b/$name" | head -6 | cut -c1-200 | sed 's/^/    /'
    fi
  done
  [[ $status == 0 ]] && echo "  identical: $tables tables, $rows rows"
  return $status
}

diff_databases() {
  local work
  work=$(mktemp -d)
  trap 'rm -rf "$work"' RETURN
  dump "$1" "$work/a"
  dump "$2" "$work/b"
  compare "$work/a" "$work/b"
}

# The password of a side (old or new); empty for a plain copy.
password_of() {
  if [[ $1 == old ]]; then printf '%s' "${OLD_PASSWORD:-}"; else printf '%s' "${NEW_PASSWORD:-}"; fi
}

# Dumps the encrypted DB through a plain copy that TOOL makes with PASSWORD.
dump_encrypted() {
  local db=$1 password=$2 tool=$3 dir=$4
  local plain
  plain=$(dirname "$db")/plain-copy.mdb
  cp "$db" "$plain"
  printf '%s\n\n' "$password" | "$tool" "$plain" || die "dbpassword could not open $db"
  dump "$plain" "$dir"
  rm -f "$plain"
}

runs() {
  local old=$1 new=$2 network=$3 work=${4:-}
  [[ -x $old/trelk && -x $new/trelk ]] || die "no trelk in $old or $new"
  [[ -f $network ]] || die "no network $network"
  local keep=1
  if [[ -z $work ]]; then
    work=$(mktemp -d)
    keep=0
  fi
  mkdir -p "$work"
  local status=0 step=0
  for side in old new; do
    local bin=$old
    [[ $side == new ]] && bin=$new
    cp "$network" "$work/$side.mdb"
    # A tenth of the real consumers automated, the same ones on both sides.
    sqlite3 "$work/$side.mdb" \
      "UPDATE \"Потребитель реальный\" SET pr_avtomat = 'А' WHERE rowid % 10 = 0"
    local password
    password=$(password_of $side)
    if [[ -n $password ]]; then
      [[ -x $bin/../toolbin/dbpassword ]] || die "no dbpassword beside $bin"
      printf '\n%s\n' "$password" | "$bin/../toolbin/dbpassword" "$work/$side.mdb" || die "dbpassword failed"
    fi
  done
  for options in "${runs[@]}"; do
    step=$((step + 1))
    for side in old new; do
      local bin=$old
      [[ $side == new ]] && bin=$new
      local password
      password=$(password_of $side)
      rm -rf "$work/$side.$step"
      if [[ -n $password ]]; then
        # shellcheck disable=SC2086
        printf '%s\n' "$password" |
          "$bin/trelk" "$work/$side.mdb" $options -password_stdin >"$work/$side.$step.protocol" 2>&1 || true
        dump_encrypted "$work/$side.mdb" "$password" "$bin/../toolbin/dbpassword" "$work/$side.$step"
      else
        # shellcheck disable=SC2086
        "$bin/trelk" "$work/$side.mdb" $options >"$work/$side.$step.protocol" 2>&1 </dev/null || true
        dump "$work/$side.mdb" "$work/$side.$step"
      fi
    done
    echo "run $step: trelk $options"
    compare "$work/old.$step" "$work/new.$step" || status=1
    # Only the last step's dumps are needed to go on.
    [[ $step -gt 1 ]] && rm -rf "$work/old.$((step - 1))" "$work/new.$((step - 1))"
  done
  if [[ $keep == 0 ]]; then
    rm -rf "$work"
  fi
  return $status
}

case ${1:-} in
dump)
  [[ $# == 3 ]] || die "usage: dump DB DIR"
  dump "$2" "$3"
  ;;
diff)
  [[ $# == 3 ]] || die "usage: diff DB_A DB_B"
  diff_databases "$2" "$3"
  ;;
runs)
  [[ $# == 4 || $# == 5 ]] || die "usage: runs OLD_BIN NEW_BIN NETWORK [WORK]"
  runs "$2" "$3" "$4" "${5:-}"
  ;;
*)
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
  ;;
esac
