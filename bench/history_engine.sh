#!/bin/bash
# history_engine.sh ROSTER [RUNS] [--one-transaction]
#
# The history triggers' own cost inside the engine, without the program:
# 10,000 adds (a card with two categories), updates (one field of a card
# spread over the roster, its categories given as {1, 5} as bench_cards
# does) and deletes (card, links, freed number), each operation its own
# transaction (--one-transaction: all of a kind in one), run by isql-fb as
# one EXECUTE BLOCK per kind on copies of ROSTER with the triggers
# T_MEISI_RIREKI and T_KANREN_RIREKI on and off, alternating. Prints per
# run the CPU time of the process (user + system) and the engine's page
# fetches and writes per operation: the counts do not move with the
# machine's load, the CPU time much less than the elapsed time does.
# The embedded engine runs as the program runs it (Classic, its own
# firebird.conf) when FIREBIRD names the program's engine root.
# OPS=N: N operations of each kind instead of 10,000 (on a small roster, at
# most half its cards). INSTRUCTIONS=1: also the instructions the engine
# runs per operation, counted by valgrind's callgrind (less the same script
# with no operation; needs valgrind); like the page counts they do not
# move with the load, and unlike them they show what the width of a row
# costs.
set -e
ROSTER=${1:?usage: history_engine.sh ROSTER [RUNS] [--one-transaction]}
RUNS=${2:-3}
ONE=${3:-}
N=${OPS:-10000}
WORK=$(mktemp -d "$(dirname "$ROSTER")/history_engine-XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export FIREBIRD_LOCK=${FIREBIRD_LOCK:-$WORK/lock}
mkdir -p "$FIREBIRD_LOCK"

# Body of one operation, in its own transaction unless --one-transaction.
op() {
    if [ "$ONE" = --one-transaction ]; then
        printf '%s\n' "$1"
    else
        printf 'in autonomous transaction do begin\n%s\nend\n' "$1"
    fi
}
block() {  # kind, body
    cat <<EOF
set stats on;
select rdb\$set_context('USER_SESSION', 'MEISI_USER', 'bench'), rdb\$set_context('USER_SESSION', 'MEISI_HOST', 'bench-pc') from rdb\$database;
set term ^ ;
execute block as
declare i integer = 0;
declare b integer;
declare m integer;
begin
  select max(M_NO) from T_MEISI into b;
  while (i < $N) do
  begin
    i = i + 1;
    m = mod(i * 7919 + 13, maxvalue(b - $N, 1)) + 1;
$(op "$2")
  end
end^
commit^
EOF
}
block add "insert into T_MEISI (M_NO, SIMEI_MAE, SIMEI_ATO, YOMI, KAISYA_NAME, C_YUBIN, C_JYUSYO_KEN, C_JYUSYO_SI, C_JYUSYO_TYO, C_TEL)
values (:b + :i, 'TOROKU', 'TARO' || :i, 'TOROKU TARO', 'BENCH SYOJI', '100-0001', 'TOKYO', 'CHIYODA', 'CHIYODA 1', '03-1234-' || :i);
insert into T_KANREN (CAT_NO, M_NO) values (1, :b + :i);
insert into T_KANREN (CAT_NO, M_NO) values (5, :b + :i);" >"$WORK/add.sql"
# The cards are spread over those there before the adds (b - N of them).
block update "update T_MEISI set C_TEL = '03-9999-' || :i where M_NO = :m;
delete from T_KANREN where M_NO = :m and CAT_NO not in (1, 5);
if (not exists (select 1 from T_KANREN where M_NO = :m and CAT_NO = 1)) then insert into T_KANREN (CAT_NO, M_NO) values (1, :m);
if (not exists (select 1 from T_KANREN where M_NO = :m and CAT_NO = 5)) then insert into T_KANREN (CAT_NO, M_NO) values (5, :m);" >"$WORK/update.sql"
block delete "delete from T_MEISI where M_NO = :m;
delete from T_KANREN where M_NO = :m;
insert into T_SAKUJYO_NO (M_NO) values (:m);" >"$WORK/delete.sql"
for k in add update delete; do
    sed "s/while (i < $N)/while (i < 0)/" "$WORK/$k.sql" >"$WORK/$k-0.sql"
done
printf 'alter trigger T_MEISI_RIREKI inactive;\nalter trigger T_KANREN_RIREKI inactive;\ncommit;\n' >"$WORK/off.sql"

isql() { isql-fb -q -user SYSDBA -password masterkey "$@"; }

# The instructions isql-fb runs for a script (on a copy of the roster).
counted() {
    valgrind --tool=callgrind --callgrind-out-file=/dev/null isql-fb -q -user SYSDBA -password masterkey "$1" -i "$2" 2>&1 |
        awk '/Collected/{print $4}'
}

one_run() {  # on|off
    local db=$WORK/copy.fdb line="$1"
    cp "$ROSTER" "$db"
    sync "$db"
    [ "$1" = off ] && isql "$db" -i "$WORK/off.sql"
    for k in add update delete; do
        local out instr=""
        if [ -n "$INSTRUCTIONS" ]; then
            local none all
            none=$(counted "$db" "$WORK/$k-0.sql")
            cp "$db" "$WORK/counted.fdb"
            all=$(counted "$WORK/counted.fdb" "$WORK/$k.sql")
            rm -f "$WORK/counted.fdb"
            instr=" $(( (all - none) / N )) instructions"
        fi
        out=$( { /usr/bin/time -f 'CPU %U %S' isql-fb -q -user SYSDBA -password masterkey "$db" -i "$WORK/$k.sql"; } 2>&1 )
        if printf '%s\n' "$out" | grep -q 'Statement failed'; then
            printf '%s\n' "$out" >&2
            exit 1
        fi
        # The execute block's figures: the second set of statistics.
        local fetches writes cpu
        fetches=$(printf '%s\n' "$out" | awk '/^Fetches/{n++; if (n == 2) print $3}')
        writes=$(printf '%s\n' "$out" | awk '/^Writes/{n++; if (n == 2) print $3}')
        cpu=$(printf '%s\n' "$out" | awk '/^CPU/{print $2 + $3}')
        line="$line  $k $(awk -v c="$cpu" -v n=$N 'BEGIN{printf "%.0f", c * 1e6 / n}') us $(awk -v f="$fetches" -v n=$N 'BEGIN{printf "%.1f", f / n}') fetches $(awk -v w="$writes" -v n=$N 'BEGIN{printf "%.1f", w / n}') writes$instr"
    done
    rm -f "$db"
    printf '%s\n' "$line"
}

echo "per operation, $N of each kind on a copy of $(basename "$ROSTER") ($( [ "$ONE" = --one-transaction ] && echo one transaction a kind || echo one transaction an operation )); load $(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq "$RUNS"); do
    one_run off
    one_run on
done
