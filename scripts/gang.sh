#!/usr/bin/env bash
# Programs many boards at once: one serburn run per port, side by side through GNU parallel,
# one log per board, then a summary table. See usage() below, or run it with --help.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: scripts/gang.sh [options] -p PORT [-p PORT]... -- SERBURN-ARGS...
       scripts/gang.sh [options] -f PORTS-FILE -- SERBURN-ARGS...

Runs `serburn /LPORT SERBURN-ARGS... /n` for every port at the same time (GNU parallel),
writes each board's output to its own log, and prints a table: port, chip, result, exit
class, seconds.

  -p, --port PORT        a port as serburn's /L takes it: /dev/ttyUSB0,
                         /dev/serial/by-id/..., COM3, rfc2217://host:port (repeatable)
  -f, --ports FILE       ports, one a line: PORT [CHIP]; a CHIP (KV40K358 or /KV40K358)
                         given there is that board's chip, in place of one in
                         SERBURN-ARGS; blank lines and lines starting with # are skipped
  -j, --jobs N           at most N boards at once (default: every port at once)
  -l, --log-dir DIR      where the logs go (default: gang-logs); each board's log is
                         DIR/<port name>.log, the name made of letters, digits, '.', '-'
                         and '_' (rfc2217://host:4001 -> rfc2217_host_4001.log)
  -s, --serburn PATH     the serburn to run (default: $SERBURN, else serburn on PATH)
  -h, --help             this text

SERBURN-ARGS are serburn's switches for every board (chip, data file, commands), without a
port: the port comes from the list. /n is added, so every log is tagged.

Exit status: 0 when every board says Ok; otherwise the highest exit class of the boards
that failed (1 configuration, 2 serial port, 3 file, 4 boot ROM, 5 module; 1 for all with
/q), or 6 when a run ended without a class of serburn's (interrupted with Ctrl-C, killed,
or it could not be started). 64: wrong usage of gang.sh; 69: GNU parallel or serburn not
found. No board is touched in the last two cases. Ctrl-C ends every run; a read-out then
keeps its old file, as with a single serburn.
EOF
}

fail() {
  echo "gang.sh: $2" >&2
  exit "$1"
}
usage_error() {
  echo "gang.sh: $1" >&2
  echo "Try 'scripts/gang.sh --help'." >&2
  exit 64
}

ports=()
chips=()
jobs=
log_dir=gang-logs
serburn=${SERBURN:-}

add_port() {  # port [chip]
  local port=$1 chip=${2:-} p
  [ -n "$port" ] || usage_error "an empty port name"
  for p in "${ports[@]}"; do
    [ "$p" != "$port" ] || usage_error "port $port is listed twice"
  done
  chip=${chip#/}
  if [ -n "$chip" ] && ! [[ $chip =~ ^[A-Za-z0-9]+$ ]]; then
    usage_error "'$chip' is not a chip name (port $port)"
  fi
  ports+=("$port")
  chips+=("$chip")
}

read_ports_file() {
  local file=$1 line port chip extra
  [ -r "$file" ] || usage_error "cannot read the ports file $file"
  while IFS= read -r line || [ -n "$line" ]; do
    line=${line%$'\r'}
    read -r port chip extra <<<"$line" || true
    if [ -z "$port" ] || [ "${port:0:1}" = "#" ]; then continue; fi
    [ -z "$extra" ] || usage_error "$file: more than PORT and CHIP on the line '$line'"
    add_port "$port" "$chip"
  done <"$file"
}

need_value() {
  [ $# -ge 2 ] || usage_error "$1 needs a value"
}

while [ $# -gt 0 ]; do
  case "$1" in
    -h | --help) usage; exit 0 ;;
    -p | --port) need_value "$@"; add_port "$2"; shift ;;
    -f | --ports) need_value "$@"; read_ports_file "$2"; shift ;;
    -j | --jobs) need_value "$@"; jobs=$2; shift ;;
    -l | --log-dir) need_value "$@"; log_dir=$2; shift ;;
    -s | --serburn) need_value "$@"; serburn=$2; shift ;;
    --) shift; break ;;
    *) usage_error "unknown option '$1' (serburn's switches go after --)" ;;
  esac
  shift
done
serburn_args=("$@")

[ ${#ports[@]} -gt 0 ] || usage_error "no ports: give -p PORT or -f PORTS-FILE"
[ ${#serburn_args[@]} -gt 0 ] || usage_error "no serburn switches after --"
if [ -z "$jobs" ]; then
  jobs=${#ports[@]}
elif ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  usage_error "--jobs needs a number of boards, not '$jobs'"
fi

# The port belongs to the list, and the chip of a board to SERBURN-ARGS or the list. The word
# after /b and /d is a file name, whatever it looks like.
default_chip=
for ((i = 0; i < ${#serburn_args[@]}; i++)); do
  arg=${serburn_args[i]}
  case "$arg" in
    [/-][bBdD]*) ((i += 1)) ;;
    [/-][lL]* | [/-][1-4]) usage_error "the port switch '$arg' belongs in the port list, not after --" ;;
    [/-][kK]*) default_chip=${arg:1} ;;
  esac
done

command -v parallel >/dev/null 2>&1 || fail 69 "GNU parallel not found (Debian package parallel)"
if [ -z "$serburn" ]; then
  serburn=$(command -v serburn) || fail 69 "serburn not found on PATH (give --serburn PATH or set SERBURN)"
fi
if [ ! -x "$serburn" ] || [ -d "$serburn" ]; then fail 69 "$serburn is not an executable program"; fi
case "$serburn" in
  /*) ;;
  *) serburn="$PWD/$serburn" ;;
esac

mkdir -p -- "$log_dir" || fail 64 "cannot create the log directory $log_dir"

# A log name of letters, digits, '.', '-' and '_' for a port name; a second port with the
# same log name gets .2, .3, ... after it.
log_names=()
log_name_for() {
  local name=$1 candidate n=1 used other
  name=${name//[^A-Za-z0-9._-]/_}
  while [[ $name == *__* ]]; do name=${name//__/_}; done
  name=${name#_}
  name=${name%_}
  while [[ $name == .* ]]; do name=${name#.}; done
  [ -n "$name" ] || name=port
  name=${name:0:200}
  candidate=$name
  while :; do
    used=0
    for other in "${log_names[@]}"; do [ "$other" != "$candidate" ] || used=1; done
    [ "$used" = 1 ] || break
    n=$((n + 1))
    candidate=$name.$n
  done
  log_names+=("$candidate")
}

# One job file per board (NUL-separated: serburn, log, serburn's arguments), so parallel only
# ever sees board numbers and no name is parsed by a shell.
job_dir=$(mktemp -d "${TMPDIR:-/tmp}/gang.XXXXXX")
trap 'rm -rf -- "$job_dir"' EXIT
logs=()
for i in "${!ports[@]}"; do
  log_name_for "${ports[i]}"
  logs+=("$log_dir/${log_names[i]}.log")
  args=("/L${ports[i]}" "${serburn_args[@]}")
  [ -z "${chips[i]}" ] || args+=("/${chips[i]}")
  args+=(/n)
  printf '%s\0' "$serburn" "${logs[i]}" "${args[@]}" >"$job_dir/$i.job"
done

worker="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/gang_board.sh"
GANG_JOB_DIR=$job_dir parallel --will-cite --jobs "$jobs" --halt never --quote \
  bash "$worker" {} ::: "${!ports[@]}" || true

class_name() {
  case "$1" in
    0) echo "0" ;;
    1) echo "1 configuration" ;;
    2) echo "2 serial port" ;;
    3) echo "3 file" ;;
    4) echo "4 boot ROM" ;;
    5) echo "5 module" ;;
    *) echo "6 no exit class" ;;
  esac
}

# What a failed run said: its last error line without the tag, else its last line.
error_text() {
  local log=$1 text
  text=$(grep -a '^\*\*\* ERROR ' "$log" 2>/dev/null | tail -n 1 | sed 's/^\*\*\* ERROR //') || true
  [ -n "$text" ] || text=$(grep -a -v '^[[:space:]]*$' "$log" 2>/dev/null | tail -n 1) || true
  printf '%s' "${text//$'\r'/}"
}

rows=()
status=0
for i in "${!ports[@]}"; do
  code=
  seconds=-
  if [ -r "$job_dir/$i.result" ]; then
    read -r code seconds <"$job_dir/$i.result"
  fi
  case "$code" in
    0) result=Ok ;;
    [1-5]) result="failed: $(error_text "${logs[i]}")" ;;
    12[67])
      text=$(error_text "${logs[i]}")
      result="failed: not started${text:+: $text}" ;;
    129 | 1[3-9][0-9] | 2[0-5][0-9]) result="failed: killed by signal $((code - 128))" ;;
    *) result="failed: interrupted" ;;
  esac
  [[ $code =~ ^[0-5]$ ]] || code=6
  [ "$code" -le "$status" ] || status=$code
  chip=${chips[i]:-$default_chip}
  rows+=("${ports[i]}" "${chip:--}" "$result" "$(class_name "$code")" "$seconds")
done

# The table: every column as wide as its widest entry.
widths=(4 4 6 10)
for ((r = 0; r < ${#rows[@]}; r += 5)); do
  for c in 0 1 2 3; do
    w=${#rows[r + c]}
    [ "$w" -le "${widths[c]}" ] || widths[c]=$w
  done
done
row() {
  printf '%-*s  %-*s  %-*s  %-*s  %7s\n' "${widths[0]}" "$1" "${widths[1]}" "$2" "${widths[2]}" "$3" \
    "${widths[3]}" "$4" "$5"
}
row port chip result "exit class" seconds
for ((r = 0; r < ${#rows[@]}; r += 5)); do
  row "${rows[@]:r:5}"
done
echo "logs: $log_dir/"
exit "$status"
