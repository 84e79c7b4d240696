#!/usr/bin/env bash
# Builds a Release configuration and runs every benchmark (bench/bench_*.cpp).
# Each benchmark measures its own baseline in the same run and prints its
# figures; its summary lines start with "ratio:", and the table at the end
# collects them.
#
#   bench/run.sh [NAME...]     (default: every benchmark)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
build=build/release
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
names=("$@")
if [ ${#names[@]} -eq 0 ]; then
  for src in bench/bench_*.cpp; do names+=("$(basename "$src" .cpp)"); done
fi
cmake --build "$build" -j "$(nproc)" --target "${names[@]}"
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
for name in "${names[@]}"; do
  echo "== $name"
  out=$("$build/bench/$name" 2>&1) || { echo "$out"; echo "$name failed" >&2; exit 1; }
  echo "$out"
  echo "$out" | sed -n "s/^ratio: \(.*\) \([0-9.]*\)$/$name\t\1\t\2/p" >> "$summary"
done
echo
echo "== ratios against each benchmark's own baseline"
awk -F'\t' '{printf "%-22s %-72s %8s\n", $1, $2, $3}' "$summary"
