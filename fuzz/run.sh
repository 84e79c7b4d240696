#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
# New inputs that libFuzzer finds go to build/fuzz/corpus/<name>; copy the
# interesting ones into fuzz/corpus/<name> to keep them as regression cases.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
shift || true
build=build/fuzz
CC=clang CXX=clang++ cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARD_FUZZ=ON \
  -DVARD_SANITIZE=OFF \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address,undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do n=$(basename "$f" .cpp); targets+=("${n#fuzz_}"); done
fi
cmake --build "$build" -j "${FUZZ_JOBS:-$(nproc)}" --target $(printf '%s_fuzzer ' "${targets[@]}")
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t"
  echo "== $t: ${seconds}s"
  "$build/fuzz/${t}_fuzzer" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    "$build/corpus/$t" "fuzz/corpus/$t" 2>&1 | tail -4
done
