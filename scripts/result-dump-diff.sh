#!/usr/bin/env bash
# Dumps every table of a scheme database in key order and compares two runs.
#
#   result-dump-diff.sh dump DB DIR            one file per table under DIR
#   result-dump-diff.sh [--digits N] diff DB_A DB_B
#                                              compares two databases table by table
#   result-dump-diff.sh [--digits N] runs OLD_BIN NEW_BIN NETWORK [WORK]
#       runs the sequence below with the trelk of each program folder on its
#       own copy of NETWORK (a tenth of the real consumers made automated
#       first) and compares both copies after every run; the dumps stay in
#       WORK (default: a temporary folder, removed at the end).
#
# Every value is written with SQLite's quote(), which keeps a double's every
# bit and tells an integer from a real, so equal dumps mean equal tables.
# Exit code 0 when everything compared is identical, 1 otherwise.
#
# --digits N (1 to 17) compares the rows of a table that differ value by
# value instead: two reals are equal when they differ by at most half a unit
# in their N-th significant digit, and a real below 1e-9 in magnitude counts
# as 0 (rounding left on a zero), also beside NULL (a zero that was not
# written). Every other value (integers, text, NULL beside a real that is not
# 0) must be the same. Tables equal this way are reported as "equal to N
# digits", with how many rows differ in their bits; the exit code is 0 when
# every table is identical or equal to N digits.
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

# Significant digits of the value-by-value comparison; empty: bit for bit.
digits=""

# Compares two dumps of one table value by value (see --digits); prints what
# it finds and returns 0 when every row is equal to the digits.
compare_digits() {
  python3 - "$1" "$2" "$digits" <<'PY'
import math, re, sys

path_a, path_b, digits = sys.argv[1], sys.argv[2], int(sys.argv[3])
ZERO = 1e-9
# One value of quote(): text with doubled quotes, a blob, or a bare word.
VALUE = re.compile(r"'(?:[^']|'')*'|X'[0-9A-Fa-f]*'|[^|]*")


def values(line):
    out, pos = [], 0
    while True:
        m = VALUE.match(line, pos)
        out.append(m.group(0))
        pos = m.end()
        if pos >= len(line):
            return out
        if line[pos] != "|":
            return None  # not a row of quote() values
        pos += 1


def real(v):
    if v.startswith("'") or v.startswith("X'") or not re.search(r"[.eE]|inf|nan", v, re.I):
        return None
    try:
        return float(v)
    except ValueError:
        return None


def same(a, b):
    if a == b:
        return True
    ra, rb = real(a), real(b)
    if ra is None and rb is None:
        return False
    if ra is None or rb is None:
        # NULL beside a real that is 0 to the rounding.
        other = rb if ra is None else ra
        return (a == "NULL" or b == "NULL") and abs(other) < ZERO
    if abs(ra) < ZERO and abs(rb) < ZERO:
        return True
    if not (math.isfinite(ra) and math.isfinite(rb)):
        return False
    big = max(abs(ra), abs(rb))
    unit = 10.0 ** (math.floor(math.log10(big)) - digits + 1)
    return abs(ra - rb) <= 0.5 * unit * (1 + 1e-12)


with open(path_a, encoding="utf-8", errors="surrogateescape") as fa:
    rows_a = fa.read().split("\n")
with open(path_b, encoding="utf-8", errors="surrogateescape") as fb:
    rows_b = fb.read().split("\n")
if len(rows_a) != len(rows_b) or rows_a[:2] != rows_b[:2]:
    print("    different row counts or definitions")
    sys.exit(1)
bits = 0
bad = []
for number, (ra, rb) in enumerate(zip(rows_a, rows_b), start=1):
    if ra == rb:
        continue
    bits += 1
    va, vb = values(ra), values(rb)
    if va is None or vb is None or len(va) != len(vb):
        bad.append((number, "the row does not split into the same values", ra, rb))
        continue
    for column, (x, y) in enumerate(zip(va, vb), start=1):
        if not same(x, y):
            bad.append((number, "value %d: %s / %s" % (column, x, y), ra, rb))
            break
if bad:
    print("    %d of %d rows differ beyond %d digits" % (len(bad), len(rows_a) - 3, digits))
    for number, what, ra, rb in bad[:3]:
        print("    line %d, %s" % (number, what))
        print("      < " + ra[:200])
        print("      > " + rb[:200])
    sys.exit(1)
print("    equal to %d digits (%d rows differ in their bits)" % (digits, bits))
PY
}

# Compares two dump folders; prints one line per table that differs.
compare() {
  local a=$1 b=$2 status=0
  if ! diff -q <(head -qn1 "$a"/*.dump) <(head -qn1 "$b"/*.dump) >/dev/null; then
    echo "  the two databases hold different tables"
    diff <(head -qn1 "$a"/*.dump) <(head -qn1 "$b"/*.dump) | sed 's/^/    /' | head -20
    return 1
  fi
  local rows=0 tables=0 near=0
  for file in "$a"/*.dump; do
    local name
    name=$(basename "$file")
    tables=$((tables + 1))
    rows=$((rows + $(wc -l <"$file") - 2))
    if ! cmp -s "$file" "$b/$name"; then
      if [[ -n $digits ]]; then
        echo "  differs in its bits: $(head -n1 "$file")"
        if ! compare_digits "$file" "$b/$name"; then
          status=1
        else
          near=$((near + 1))
        fi
        continue
      fi
      status=1
      echo "  differs: $(head -n1 "$file") ($(diff "$file" "$b/$name" | grep -c '^[<>]') lines)"
      diff "$file" "$b/$name" | head -6 | cut -c1-200 | sed 's/^/    /'
    fi
  done
  if [[ $status == 0 ]]; then
    if [[ $near == 0 ]]; then
      echo "  identical: $tables tables, $rows rows"
    else
      echo "  equal to $digits digits: $tables tables, $rows rows ($near tables not to the bit)"
    fi
  fi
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

if [[ ${1:-} == --digits ]]; then
  [[ ${2:-} =~ ^[0-9]+$ && $2 -ge 1 && $2 -le 17 ]] || die "--digits wants a number from 1 to 17"
  [[ ${3:-} == diff || ${3:-} == runs ]] || die "--digits goes with diff or runs"
  digits=$2
  shift 2
fi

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
  sed -n '2,28p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
  ;;
esac
