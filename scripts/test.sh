#!/usr/bin/env bash
# Builds and runs every test: the x86-64 build with sanitizers, then the
# 32-bit build's tests under qemu-i386 (those of what differs there; its
# test host measures and runs the main job beside the x86-64 build's tester
# emulator, so that build comes first). Each phase prints its wall time at
# the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
phases=()
phase() {
  local name=$1 start=$SECONDS
  shift
  "$@"
  phases+=("$(printf '%-20s %4d s' "$name" $((SECONDS - start)))")
}
report() {
  echo "test.sh phases (wall):"
  printf '  %s\n' ${phases[@]+"${phases[@]}"}
}
trap report EXIT
phase "configure x86-64" cmake --preset default >/dev/null
phase "build x86-64" cmake --build --preset default -j "$jobs"
phase "tests x86-64" ctest --preset default -j "$jobs"
phase "configure x86-32" cmake --preset x86-32 >/dev/null
phase "build x86-32" cmake --build --preset x86-32 -j "$jobs"
phase "tests x86-32" ctest --preset x86-32 -j "$jobs"
