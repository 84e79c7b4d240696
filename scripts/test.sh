#!/usr/bin/env bash
# Builds and runs every test: the x86-64 build with sanitizers, then the
# 32-bit build's host-link tests under qemu-i386.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=$(nproc)
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"
cmake --preset x86-32 >/dev/null
cmake --build --preset x86-32 -j "$jobs"
ctest --preset x86-32 -j "$jobs"
