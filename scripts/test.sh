#!/usr/bin/env bash
# Builds and runs every test: the x86-64 build with sanitizers, then the
# 32-bit build's tests under qemu-i386 (those of what differs there; its
# test host measures and runs the main job beside the x86-64 build's tester
# emulator, so that build comes first). The 32-bit build runs beside the
# x86-64 tests at the lowest priority: those wait on the tester's time-outs
# for about half their time, which the build takes; its output follows the
# tests'. A failed test phase does not stop the next phases; a failed build
# or configuration does. At the end, however it ends, each phase is printed
# with its wall time and the CPU time of its programs, a failed or stopped
# one with its time until then and its status; the command's status is a
# failed phase's. A signal (SIGTERM, SIGINT) stops the running phases at
# once.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
scratch=$(mktemp -d)
phases=()
failure=0
running="" started=0 foreground_pid=""
background_pid="" background_name="" background_started=0 background_log=""

# Runs a command in a subshell that writes the CPU seconds of the command's
# programs into the file $1 (the subshell has waited for them alone).
measured() {
  local file=$1
  shift
  (
    status=0
    "$@" || status=$?
    times >"$file.times"
    awk 'NR == 2 { split($0, t, /[ms]+/); print int(60 * t[1] + t[2] + 60 * t[3] + t[4] + 0.5) }' \
      "$file.times" >"$file"
    exit $status
  )
}
# The running phase's line: finished <end in SECONDS> <CPU file> <what follows the times>.
finished() {
  local cpu="   ?"
  [ -s "$2" ] && cpu=$(cat "$2")
  phases+=("$(printf '%-20s %5d s wall %6s s CPU%s' "$running" $(($1 - started)) "$cpu" "$3")")
  running=""
}
begin() {
  running=$1 started=$SECONDS
  rm -f "$scratch/cpu"
}
# Runs a phase's command in a process group of its own and waits for it, so
# that a signal to this script is taken at once and stops the phase's
# programs too.
run() {
  set -m
  measured "$scratch/cpu" "$@" &
  foreground_pid=$!
  set +m
  local status=0
  wait "$foreground_pid" || status=$?
  foreground_pid=""
  return $status
}
# A phase that the next ones need: its failure ends the command.
phase() {
  begin "$1"
  shift
  run "$@"
  finished $SECONDS "$scratch/cpu" ""
}
# A phase of tests: its failure is kept, and the command goes on.
test_phase() {
  begin "$1"
  shift
  local status=0
  run "$@" || status=$?
  if [ $status -ne 0 ]; then
    finished $SECONDS "$scratch/cpu" "  failed (status $status)"
    [ $failure -ne 0 ] || failure=$status
  else
    finished $SECONDS "$scratch/cpu" ""
  fi
}
# A phase started in the background, in a process group of its own, with its
# output into a file; await_background waits for it and prints its output.
background() {
  background_name=$1 background_log=$2 background_started=$SECONDS
  shift 2
  mkdir -p "$(dirname "$background_log")"
  set -m
  ( measured "$scratch/background.cpu" "$@" >"$background_log" 2>&1
    echo $SECONDS >"$scratch/background.end" ) &
  background_pid=$!
  set +m
}
await_background() {
  local status=0
  wait "$background_pid" || status=$?
  background_pid=""
  cat "$background_log"
  running=$background_name started=$background_started
  local end=$SECONDS
  [ -s "$scratch/background.end" ] && end=$(cat "$scratch/background.end")
  if [ $status -ne 0 ]; then
    finished "$end" "$scratch/background.cpu" "  failed (status $status)"
    return $status
  fi
  finished "$end" "$scratch/background.cpu" ""
}
report() {
  local status=$?
  if [ -n "$foreground_pid" ]; then
    kill -TERM -- "-$foreground_pid" 2>/dev/null || true
    wait "$foreground_pid" 2>/dev/null || true
    finished $SECONDS "$scratch/cpu" "  stopped (status $status)"
  fi
  [ -n "$running" ] && finished $SECONDS "$scratch/cpu" "  failed (status $status)"
  if [ -n "$background_pid" ]; then
    kill -TERM -- "-$background_pid" 2>/dev/null || true
    wait "$background_pid" 2>/dev/null || true
    running=$background_name started=$background_started
    finished $SECONDS "" "  stopped"
  fi
  echo "test.sh phases:"
  printf '  %s\n' ${phases[@]+"${phases[@]}"}
  printf '  %-20s %5d s wall\n' "whole command" "$SECONDS"
  rm -rf "$scratch"
}
trap report EXIT
# Stopped, it ends with 128 and the signal's number, as a program killed by it.
trap 'exit 130' INT
trap 'exit 143' TERM

phase "configure x86-64" cmake --preset default >/dev/null
phase "build x86-64" cmake --build --preset default -j "$jobs"
phase "configure x86-32" cmake --preset x86-32 >/dev/null
background "build x86-32" build/x86-32/build.log nice -n 19 cmake --build --preset x86-32 -j "$jobs"
test_phase "tests x86-64" ctest --preset default -j "$jobs"
await_background
test_phase "tests x86-32" ctest --preset x86-32 -j "$jobs"
exit $failure
