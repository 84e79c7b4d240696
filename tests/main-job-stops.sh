#!/usr/bin/env bash
# The main job stops when told: SIGTERM to the job, or SIGINT (as Ctrl-C
# sends it) or SIGHUP (as its terminal's end sends it) to its whole process
# group, while its third step runs. The job ends at once with 128 plus the
# signal's number, no step line follows the two done before, the step ends
# while the emulator still runs (a test host ends its test on the tester),
# and neither the step nor the emulator is left running.
#
#   tests/main-job-stops.sh SOURCE-DIR BUILD-DIR WORK-DIR
set -euo pipefail
source=$1
build=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
work=$(cd "$work" && pwd)

# The test host's runner: the third step waits (a "sleep" in its place) after
# saying that it runs, until the signal comes. On SIGTERM it
# takes a moment to end, as a test host ends its test on the tester, and
# notes whether the emulator was still there when it ended.
cat > "$work/runner.sh" <<'RUNNER'
#!/usr/bin/env bash
n=$(( $(cat "$STEPS_RUN" 2>/dev/null || echo 0) + 1 ))
echo "$n" > "$STEPS_RUN"
if [ "$n" = 3 ]; then
  echo $$ > "$STEPS_RUN.waiting"
  trap 'kill "$pause"; sleep 0.5
        pgrep -f -- "$EMULATOR_LOG" > /dev/null && echo "beside the emulator" > "$STEPS_RUN.ended"
        exit 143' TERM
  sleep 600 &
  pause=$!
  wait "$pause"
  exit 0
fi
exec "$@"
RUNNER
chmod +x "$work/runner.sh"

failed=0
for signal in TERM INT HUP; do
  job=$work/$signal
  # The job's own build folder: its test host (a link to this build's) and
  # what the job leaves there.
  mkdir -p "$job"
  ln -s "$build/vard-host" "$job/vard-host"
  export STEPS_RUN=$job/steps-run EMULATOR_LOG=$job/main-job/emulator.log
  set -m
  VARD_HOST_RUNNER=$work/runner.sh "$source/scripts/run.sh" --no-build --build-dir "$job" \
    --emulator "$build/vard-emulator" > "$job/out" 2> "$job/err" &
  pid=$!
  set +m
  # (as long as the job runs: the test's own time limit guards against a hang)
  until [ -e "$STEPS_RUN.waiting" ] || ! kill -0 "$pid" 2>/dev/null; do
    sleep 0.1
  done
  if [ ! -e "$STEPS_RUN.waiting" ]; then
    echo "SIG$signal: the job did not reach its third step:" >&2
    cat "$job/out" "$job/err" >&2
    kill "$pid" 2>/dev/null || true
    exit 1
  fi
  if [ "$signal" = TERM ]; then
    kill -TERM "$pid"
  else
    kill "-$signal" -- "-$pid"
  fi
  status=0
  wait "$pid" || status=$?
  expected=$((128 + $(kill -l "$signal")))
  lines=$(wc -l < "$job/main-job/steps.txt")
  # Whatever of the job still runs: the step (its runner's "sleep") or the
  # emulator (known by its log in the job's folder).
  left=()
  read -r -a left <<< "$(pgrep -f -- "$job/main-job/emulator.log" | paste -sd' ' -)"
  step_pid=$(cat "$STEPS_RUN.waiting")
  kill -0 "$step_pid" 2>/dev/null && left+=("$step_pid")
  ended=$(cat "$STEPS_RUN.ended" 2>/dev/null || echo "after the emulator")
  echo "SIG$signal: status $status, $lines step lines, the step ended $ended, still running: ${left[*]:-nothing}"
  said=$(tail -1 "$job/err")
  if [ "$status" != "$expected" ] || [ "$lines" != 2 ] || [ "${#left[@]}" != 0 ] ||
    [ "$ended" != "beside the emulator" ] || [ "$said" != "main job: stopped by SIG$signal" ]; then
    echo "SIG$signal: expected status $expected, 2 step lines, the step ended beside the emulator, nothing running" \
      "and why it stopped; the job printed:" >&2
    cat "$job/out" "$job/err" >&2
    failed=1
  fi
  for p in ${left[@]+"${left[@]}"}; do kill "$p" 2>/dev/null || true; done
done
[ "$failed" = 0 ] && echo "the main job stops when told"
exit "$failed"
