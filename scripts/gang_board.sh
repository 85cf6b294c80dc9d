#!/usr/bin/env bash
# One board of scripts/gang.sh, run by GNU parallel: runs serburn as the board's job file
# says, its output (and error output) into the board's log, and writes the exit code and
# the seconds it took to the result file beside the job.
#   GANG_JOB_DIR=DIR scripts/gang_board.sh N
#   DIR/N.job: NUL-separated serburn path, log path, serburn's arguments; writes DIR/N.result.
set -uo pipefail

job=$GANG_JOB_DIR/$1.job
mapfile -d '' -t fields <"$job" || exit 1
serburn=${fields[0]}
log=${fields[1]}
result=$GANG_JOB_DIR/$1.result
# A log that cannot be written: the run is not started (no exit class of serburn's).
if ! { : >"$log"; } 2>/dev/null; then
  echo "127 0.0" >"$result"
  exit 0
fi
start=$(date +%s.%N)
"$serburn" "${fields[@]:2}" </dev/null >"$log" 2>&1
code=$?
end=$(date +%s.%N)
seconds=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')
printf '%s %s\n' "$code" "$seconds" >"$result"
