#!/usr/bin/env bash
# The main job: the test host loads the add-in and, with an emulated tester on
# a pseudo-terminal, runs every ability of the add-in once. Each step prints
# one line: what it did and what it counted. Ends non-zero when a step fails.
#
#   scripts/run.sh [--no-build] [--build-dir DIR] [--emulator FILE] [--same-as FILE]
#
# The host database is a file in the build folder, made afresh on every run;
# the step lines are kept there too ("steps.txt"). --emulator takes the tester
# emulator from another build (the 32-bit build has none of its own);
# VARD_HOST_RUNNER names a program that runs the test host (such as
# "qemu-i386 -L /" for the 32-bit build). --same-as fails the job when its step
# lines differ from those of another build's run ("steps.txt").
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=build/default
emulator=""
same_as=""
do_build=1
usage="usage: scripts/run.sh [--no-build] [--build-dir DIR] [--emulator FILE] [--same-as FILE]"
while [ $# -gt 0 ]; do
  case "$1" in
    --no-build) do_build=0; shift ;;
    --build-dir|--emulator|--same-as)
      [ $# -ge 2 ] || { echo "$usage" >&2; exit 2; }
      case "$1" in
        --build-dir) build=$2 ;;
        --emulator) emulator=$2 ;;
        --same-as) same_as=$2 ;;
      esac
      shift 2 ;;
    *) echo "$usage" >&2; exit 2 ;;
  esac
done
if [ -n "$same_as" ] && [ ! -f "$same_as" ]; then
  echo "scripts/run.sh: no step lines to compare with: $same_as (run that build's main job first)" >&2
  exit 2
fi
# A signal (SIGTERM, SIGINT from Ctrl-C, SIGHUP when its terminal closes)
# stops the job at once: the command it waits for gets SIGTERM and is waited
# for (a test host that drives the tester switches it off and lets it out of
# remote mode first, a second signal to the job ends it at once), then the
# emulator is stopped, no later step runs, and the job ends with 128 plus the
# signal's number. Commands run as children that it waits for, so that the
# signal is taken while they run; they ignore SIGINT and SIGHUP, which the
# terminal sends the whole job, so that the SIGTERM is the first signal they
# take. The job's own stderr (fd 3) says why it stopped, also while a step's
# is redirected (and the job ends alike when its terminal is gone). The
# emulator runs in a session of its own, so that neither Ctrl-C nor the
# terminal's end takes the tester away from the step that ends on it.
exec 3>&2
child=""
emu_pid=""
stop_emulator() {
  if [ -n "$emu_pid" ] && kill -0 "$emu_pid" 2>/dev/null; then
    kill "$emu_pid" 2>/dev/null || true
    wait "$emu_pid" 2>/dev/null || true
  fi
  emu_pid=""
}
stop_on() {
  trap 'kill "$child" 2>/dev/null || true' INT TERM HUP
  if [ -n "$child" ]; then
    kill "$child" 2>/dev/null || true
    # A trapped signal ends a wait early: wait until the child is gone.
    while kill -0 "$child" 2>/dev/null; do wait "$child" 2>/dev/null || true; done
  fi
  trap '' INT TERM HUP
  stop_emulator
  echo "main job: stopped by SIG$1" >&3 || true
  exit $((128 + $2))
}
trap stop_emulator EXIT
trap 'stop_on INT 2' INT
trap 'stop_on TERM 15' TERM
trap 'stop_on HUP 1' HUP
# Runs the command as a child and waits for it; its status.
run() {
  local status=0
  (trap '' INT HUP && exec "$@") &
  child=$!
  wait "$child" || status=$?
  child=""
  return "$status"
}

if [ "$do_build" = 1 ]; then
  # The package manager is left to finish what it began.
  scripts/install-deps.sh
  run cmake --preset default >/dev/null
  run cmake --build --preset default -j "$(nproc)" --target vard-host vardolin_r8 vard-emulator
fi
build=$(cd "$build" && pwd)
host=$build/vard-host
# shellcheck disable=SC2206  # the runner is a command with its words
runner=(${VARD_HOST_RUNNER:-})
[ -n "$emulator" ] || emulator=$build/vard-emulator
samples=$repo/samples
work=$build/main-job
rm -rf "$work"
mkdir -p "$work"
db=$work/host.db
steps=$work/steps.txt
export VARD_COM_MAP=$work/com.map
: > "$VARD_COM_MAP"

# The emulated tester, registered as COM3: our sample database, uploads
# captured to a file, every command it receives logged; instance and socket
# commands are taken only in remote mode, as a tester may.
start_emulator() {
  : > "$VARD_COM_MAP"
  setsid "$emulator" --com COM3 --type Serial0 --map "$VARD_COM_MAP" \
    --dump "$samples/tester-database.xml" --upload "$work/upload.xml" \
    --log "$work/emulator.log" --remote-only "$@" > "$work/emulator.out" 2>&1 &
  emu_pid=$!
  # (as long as a busy machine makes its start take, up to two minutes)
  for _ in $(seq 1200); do
    grep -q '^COM ' "$work/emulator.out" 2>/dev/null && return 0
    kill -0 "$emu_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "the emulator did not start:" >&2
  cat "$work/emulator.out" >&2
  return 1
}

failed=0
# Prints a step's line and keeps it in the step lines.
say() {
  # shellcheck disable=SC2059  # the format is the caller's
  printf "$@" | tee -a "$steps"
}
# step NAME SUMMARY-COMMAND -- HOST-ARGUMENTS...
# Runs vard-host with the global options and the arguments; the summary
# command reads the step's output (in $out) and prints what was counted.
step() {
  local name=$1 summary=$2
  shift 3
  local out=$work/$name.out
  if run ${runner[@]+"${runner[@]}"} "$host" --db "$db" --set "Used port=2" "$@" > "$out" 2> "$work/$name.err"; then
    say '%-22s ok    %s\n' "$name" "$(out=$out; eval "$summary")"
  else
    say '%-22s FAIL  (see %s)\n' "$name" "$work/$name.err"
    # The reason is vard-host's last line; answers left over come before it.
    local left reason
    left=$(grep -c '^vard-host: no dialog took the answer ' "$work/$name.err" || true)
    [ "$left" -gt 0 ] && say '    %s answer(s) no dialog took\n' "$left"
    reason=$(grep '^vard-host: ' "$work/$name.err" | tail -1)
    if [ -n "$reason" ]; then
      say '    %s\n' "$reason"
    else
      tail -5 "$work/$name.err" | sed 's/^/    /'
    fi
    failed=1
  fi
}
count() { grep -c "$1" "$out" || true; }
field() { sed -n "s/^$1: //p" "$out" | head -1; }
# What an import left out: the result box's note (the lines after its
# message) and the warnings shown on the way, after "; " (a line that ends
# with ":" runs on into the next).
note() {
  local n
  n=$(awk '{sub(/\r$/, "")} /^(Information|Warnung):/ {box = 1; next} box == 1 && NF {box = 2; next} (box == 2 && NF) || /^warning: /' "$out" |
    paste -sd'|' - | sed 's/:|/: /g; s/|/; /g')
  [ -n "$n" ] && printf '; %s' "$n"
  return 0
}

start_emulator

step init-and-menus 'echo "Init run, $(grep -c "\[2[0-9][0-9]\]" "$out") menu entries"' -- menus
step catalogue 'echo "$(field "function records") functions, $(field "visual checks") visual checks written"' -- catalogue
step functions 'echo "$(field "measuring functions") measuring functions, $(field "function tests") function tests announced"' -- functions
step detect 'echo "$(field "tester objects") tester objects: $(grep -c "^  " "$out") listed, $(grep -c "probed" "$out") port probed"' -- detect
step measure 'echo "PLR8 0101012 measured once (single reading): the host received $(field results) result(s), the tester $(field "tester commands") commands"' -- measure "PLR8 0101012"
step function-test 'echo "VARD FT-38 (short-circuit test) through the function tester: verdict $(sed -n "/^results: 1$/{n;s/ //gp;}" "$out") (1 pass, 0 fail), the tester $(field "tester commands") commands"' -- measure "VARD FT-38"
# One function of every measuring group and a continuity test, each with the
# step's limit: the value the host received and the host's rating of it.
first_value() { sed -n '/^results: /{n;s/^ *//p;}' "$out"; }
while IFS='|' read -r group id limit values; do
  limit_args=()
  [ -n "$limit" ] && limit_args=(--limit "$limit")
  # shellcheck disable=SC2086  # the step values are words
  step "measure-$group" 'echo "$id: $(first_value)${limit:+ $(field unit) against $(field limit), rating $(field rating)}, the tester $(field "tester commands") commands"' \
    -- --set "Display warning for Socket=0" measure ${limit_args[@]+"${limit_args[@]}"} "$id" $values
done <<'GROUPS'
RPE|PLR8 0101012|< 0,3 \W|
RISO|PLR8 0201007|> 1 M\W|0 250
IPE|PLR8 0301000|< 3500 µA|
IB|PLR8 0401000|< 500 µA|
IG|PLR8 0501000|< 3500 µA|
IA|PLR8 0601000|< 500 µA|
IP|PLR8 0701000|< 500 µA|
U|PLR8 0801001|< 253 V|
PRCD|PLR8 0901001|< 30 ms|
P|PLR8 1001006|< 3000 W|
FT|VARD FT-49¹||
GROUPS
# INV-2's test in the sample names neither its tester nor its test equipment:
# the user enters both when asked. The later imports of the same tests skip
# them before asking.
cat > "$work/import-answers.txt" <<'ANSWERS'
type DLG_TesterInfo E_Pruefer Schulz
click DLG_TesterInfo fB_OK
type DLG_TesterInfo E_SerialNo 654321
click DLG_TesterInfo fB_OK
ANSWERS
step import-file 'echo "$(grep -cE "^(Information|Warnung):" "$out") import of the sample database, $(grep -c "^\[modal form\] DLG_TesterInfo -> ok" "$work/import-file.err") tester questions answered$(note)"' -- --answers "$work/import-answers.txt" import "$samples/tester-database.xml"
step import-older-file 'echo "$(grep -cE "^(Information|Warnung):" "$out") import of the older-vocabulary file$(note)"' -- import "$samples/older-vocabulary.qtr"
step read-tester 'echo "$(grep -cE "^(Information|Warnung):" "$out") read of the tester on COM3 and import$(note)"' -- read-tester
# The sample's tests staged in the record editor and reviewed as a user does
# (tests/staging-review.answers): filtered to Meier's test, columns hidden and
# shown, hazard class, test date and host customer set, the shown row
# imported; INV-2's row, without a tester, stays staged.
staged=$work/staging-root/User/Temp/VARD.db
sql() { python3 -c 'import sqlite3, sys; print(sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone()[0])' "$@"; }
step staging-review 'echo "$(sql "$db" "select count(*) from TEST_REPORT where abs(TEST_DATE - 44260.58829861) < 0.00001") report of 05.03.2021 14:07:09 imported for INV-1 (hazard class $(sql "$db" "select F_HAZARD_CLASS from DEVICE where DEV_NO = '"'"'INV-1'"'"'")), row(s) left staged: $(sql "$staged" "select count(*) from RecordTable")$(note)"' -- \
  --root "$work/staging-root" --set "use importtable=1" --answers "$repo/tests/staging-review.answers" \
  import "$samples/tester-database.xml"
if [ "$(sql "$staged" "select group_concat(DEV_NO_TESTDEV) from RecordTable" 2>/dev/null)" != "INV-2" ]; then
  say '%-22s FAIL  the staging table does not hold exactly the row of INV-2\n' staging-review
  failed=1
fi
# What the imports left in the host database.
if summary=$(python3 "$repo/scripts/host-db-summary.py" "$db" 2>&1); then
  say '%-22s ok    %s\n' host-database "$(echo "$summary" | paste -sd, - | sed 's/,/, /g')"
else
  say '%-22s FAIL  %s\n' host-database "$summary"
  failed=1
fi
# The host's inventory back to the tester: as a file (206) and uploaded (207).
step export-file 'echo "$(grep -c "<CUSTOMER " "$work/export.qtr") customers, $(grep -cE "<(TEST)?DEVICE " "$work/export.qtr") devices written to $(basename "$work/export.qtr")"' -- export "$work/export.qtr"
step send-tester 'echo "the emulated tester received $(grep -c "<CUSTOMER " "$work/upload.xml" 2>/dev/null) customers, $(grep -cE "<(TEST)?DEVICE " "$work/upload.xml" 2>/dev/null) devices"' -- send-tester
if ! grep -qE "<(TEST)?DEVICE " "$work/upload.xml" 2>/dev/null; then
  say '%-22s FAIL  the emulated tester captured no devices\n' send-tester
  failed=1
fi
step support-file 'echo "support file $(basename "$work/VARDOLIN_R8.hsf"), $(unzip -l "$work/VARDOLIN_R8.hsf" | tail -1 | awk "{print \$2}") files"' -- support-file "$work/VARDOLIN_R8.hsf"

stop_emulator
if [ -n "$same_as" ] && ! diff -u "$same_as" "$steps" > "$work/steps.diff"; then
  echo "main job: the steps differ from those of $same_as:" >&2
  cat "$work/steps.diff" >&2
  failed=1
fi
if [ "$failed" != 0 ]; then
  echo "main job: a step failed" >&2
  exit 1
fi
echo "main job: every step done (output in $work)"
