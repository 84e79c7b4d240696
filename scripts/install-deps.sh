#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (x86-64 and the
# i386 packages of the 32-bit build), only when something is missing.
set -euo pipefail
need=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }
# The 32-bit build's packages come from the i386 architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO dpkg --add-architecture i386
fi
for p in build-essential cmake g++-multilib libgtest-dev libgtest-dev:i386 \
         libsqlite3-dev libsqlite3-dev:i386 libxerces-c-dev libxerces-c-dev:i386 \
         qemu-user ccache python3 unzip zlib1g-dev zlib1g-dev:i386 unrtf; do
  have "$p" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${need[@]}"
fi
