#!/usr/bin/env bash
# The main job: builds the add-in and the test host, then lets the host load
# the add-in and run what is built so far: the handshake and Init, the
# add-in's menus, and the support file from the info dialog.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target vard-host vardolin_r8
host=build/default/vard-host
echo "== handshake"
"$host" handshake
echo "== menus"
"$host" menus
echo "== support file"
"$host" support-file build/default/VARDOLIN_R8.hsf
