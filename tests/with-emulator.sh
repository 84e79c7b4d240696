#!/usr/bin/env bash
# Runs a command with an emulated tester registered as COM3 in a COM map of
# its own (VARD_COM_MAP), as the main job does; the tester goes with the
# command, whose exit status this script returns; the commands the tester
# refused follow on stderr ("<seconds> REFUSED <code> <command>").
#
#   tests/with-emulator.sh EMULATOR WORK-DIR [EMULATOR OPTION...] -- COMMAND...
set -euo pipefail
emulator=$1
work=$2
shift 2
options=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  options+=("$1")
  shift
done
[ $# -gt 0 ] && shift
mkdir -p "$work"
export VARD_COM_MAP=$work/com.map
: > "$VARD_COM_MAP"
# The emulator appends to its log: this run's commands only.
: > "$work/emulator.log"
"$emulator" --com COM3 --map "$VARD_COM_MAP" --log "$work/emulator.log" ${options[@]+"${options[@]}"} \
  > "$work/emulator.out" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true' EXIT
# (its start takes what a busy machine gives it: the test's own time limit
# guards against a hang)
until grep -q '^COM ' "$work/emulator.out" 2>/dev/null || ! kill -0 "$pid" 2>/dev/null; do
  sleep 0.1
done
grep -q '^COM ' "$work/emulator.out" || { echo "the emulator did not start:" >&2; cat "$work/emulator.out" >&2; exit 1; }
status=0
"$@" || status=$?
grep ' REFUSED ' "$work/emulator.log" >&2 || true
exit "$status"
