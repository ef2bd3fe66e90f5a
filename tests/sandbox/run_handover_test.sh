#!/usr/bin/env bash
# scripts/run while another copy of it runs: it starts only the program, with the arguments it was
# given, and runs no set-up, build or server, nor touches the running copy's logs; without a built
# program it says that a copy is running and fails. The script runs in a scratch tree whose set-up
# and configure steps, ninja and nats-server only record that they were called.
#   run_handover_test.sh <scripts/run>
set -uo pipefail
run=$(realpath "$1")
scratch=$(mktemp -d)
holder=""
cleanup() {
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
failures=0
check() {  # check <what> <condition...>
  local what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

repo=$scratch/repo
build=$scratch/build
calls=$scratch/calls
mkdir -p "$repo/scripts" "$scratch/bin" "$build"
cp "$run" "$repo/scripts/run"
for step in setup configure; do
  printf '#!/usr/bin/env bash\necho %s >>"%s"\n' "$step" "$calls" >"$repo/scripts/$step"
done
# ninja "builds"; nats-server fails at once, as one whose port is taken does.
printf '#!/usr/bin/env bash\necho ninja >>"%s"\n' "$calls" >"$scratch/bin/ninja"
printf '#!/usr/bin/env bash\necho nats-server >>"%s"\nexit 1\n' "$calls" >"$scratch/bin/nats-server"
chmod +x "$scratch/bin/ninja" "$scratch/bin/nats-server"
echo "the running copy's market-data log" >"$build/nats-server.log"
echo "the running copy's broker log" >"$build/sandbox.log"
logs_before=$(cat "$build/nats-server.log" "$build/sandbox.log")

# The running copy: something holding scripts/run's lock.
(
  exec 8>>"$build/run.lock"
  flock 8
  exec sleep 300
) >/dev/null 2>&1 &
holder=$!
for _ in $(seq 100); do
  flock -n "$build/run.lock" true || break
  sleep 0.05
done
check "the stand-in copy holds the lock" bash -c "! flock -n '$build/run.lock' true"

runs() {  # runs <output file> <args...>: scripts/run in the scratch tree, its status in $status
  local out=$1
  shift
  PATH="$scratch/bin:$PATH" KOVRAPLUS_BUILD_DIR="$build" timeout 60 bash "$repo/scripts/run" "$@" >"$out" 2>&1 </dev/null
  status=$?
}

# Without a built program: it says a copy runs and stops.
runs "$scratch/out1" --verbose
check "without a program it fails" test "$status" -ne 0
check "without a program it says a copy is running" grep -q "already running" "$scratch/out1"

# With one: only the program starts, with the arguments.
printf '#!/usr/bin/env bash\nprintf "%%s\\n" "$@" >"%s"\n' "$scratch/handed-over" >"$build/kovraplus"
chmod +x "$build/kovraplus"
runs "$scratch/out2" --verbose "two words"
check "the hand-over ends as the program does" test "$status" -eq 0
check "the program got the arguments" test "$(cat "$scratch/handed-over" 2>/dev/null)" = $'--verbose\ntwo words'

check "no set-up, build or server ran" test ! -e "$calls"
check "the running copy's logs are as they were" test "$(cat "$build/nats-server.log" "$build/sandbox.log")" = "$logs_before"

if [ "$failures" -ne 0 ]; then
  for out in "$scratch"/out*; do echo "--- $(basename "$out")"; cat "$out"; done
  [ -e "$calls" ] && { echo "--- called"; cat "$calls"; }
  exit 1
fi
