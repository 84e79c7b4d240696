#!/usr/bin/env bash
# The main job: builds the add-in and lets the test host load and run it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target vard-host vardolin_r8
build/default/vard-host handshake "$@"
