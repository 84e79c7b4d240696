#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a while.
#   fuzz/run.sh [SECONDS_PER_TARGET] [TARGET...]
# Every target runs, also after one has found something; the findings are
# listed at the end and the status is 1 when there was any. New inputs that
# libFuzzer finds go to build/fuzz/corpus/<name>; a failing input is kept as
# build/fuzz/findings/<name>/crash-* (or leak-*, timeout-*, oom-*): once the
# fault is mended, copy it into fuzz/corpus/<name> to keep it as a
# regression case.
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
findings=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  echo "== $t: ${seconds}s"
  log="$build/findings/$t/fuzz.log"
  status=0
  touch "$build/findings/$t/.started"
  "$build/fuzz/${t}_fuzzer" -max_total_time="$seconds" -max_len=65536 -print_final_stats=1 \
    -artifact_prefix="$build/findings/$t/" "$build/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1 ||
    status=$?
  tail -4 "$log"
  if [ "$status" -ne 0 ]; then
    artifacts=$(find "$build/findings/$t" -maxdepth 1 -type f ! -name fuzz.log ! -name .started \
      -newer "$build/findings/$t/.started" \
      | sort | tr '\n' ' ')
    reason=$(grep -m1 -E 'property violated|ERROR: |SUMMARY: ' "$log" || true)
    findings+=("$t: status $status: ${reason:-see the log}; ${artifacts:-no input kept}; log $log")
  fi
done
echo
if [ ${#findings[@]} -eq 0 ]; then
  echo "fuzz: no findings in ${#targets[@]} targets"
  exit 0
fi
echo "fuzz: ${#findings[@]} of ${#targets[@]} targets found something:"
for f in "${findings[@]}"; do echo "  $f"; done
exit 1
