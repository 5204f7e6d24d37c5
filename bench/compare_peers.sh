#!/usr/bin/env bash
# Whole-process comparisons with the peer tools: each workload in bench/peers/*.sh
# prepares its input and calls `compare`, which times our command and every peer with
# hyperfine, measures peak memory with /usr/bin/time, and prints the ratio
# ours / fastest peer (<= 1.0 means we are at least as fast).
#
# Shared machines drift by tens of percent over seconds, so the commands are timed in
# alternating rounds (BENCH_ROUNDS, default 3, of BENCH_RUNS runs each) and every
# command is represented by its fastest run: the time it takes when nothing else
# interferes. The mean of all runs is printed alongside.
#
# Peers that can be held to one thread by their environment (libvips: VIPS_CONCURRENCY,
# ImageMagick: MAGICK_THREAD_LIMIT, OpenMP: OMP_NUM_THREADS) are timed a second time so,
# and the line ends with the ratio against the fastest peer on one thread as well
# (BENCH_ONE_THREAD=0 leaves that out). The other peers run on one thread anyway.
#
#   bash bench/compare_peers.sh build/bin/velmora-cli [workload-name-filter]
set -euo pipefail

CLI=$(realpath "${1:-build/bin/velmora-cli}")
FILTER=${2:-}
HERE=$(cd "$(dirname "$0")" && pwd)
WORK=$(mktemp -d "${TMPDIR:-/tmp}/velmora-bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT
export CLI WORK
RUNS=${BENCH_RUNS:-5}

ROUNDS=${BENCH_ROUNDS:-3}
ONE_THREAD=${BENCH_ONE_THREAD:-1}
ONE_THREAD_ENV="export VIPS_CONCURRENCY=1 MAGICK_THREAD_LIMIT=1 OMP_NUM_THREADS=1;"
# Peer commands whose tools take the one-thread switches above.
THREADED_PEER='(^|[ /;|&(])(vips[a-z]*|convert|magick|gm|mogrify) '

mean_seconds() {  # hyperfine json -> mean
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$1"
}

# hyperfine json files -> "fastest mean" over all their runs
fastest_and_mean() {
  python3 -c '
import json, sys
times = [t for f in sys.argv[1:] for t in json.load(open(f))["results"][0]["times"]]
print(min(times), sum(times) / len(times))' "$@"
}

peak_kib() {  # command -> max resident KiB
  /usr/bin/time -f '%M' -o "$WORK/.mem" bash -c "$1" >/dev/null 2>&1 || true
  tail -n 1 "$WORK/.mem"
}

# time_round LABEL "command" ROUND: one round of runs into $WORK/.LABEL.ROUND.json
time_round() {
  if [ "$1" = ours ]; then
    hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$WORK/.$1.$3.json" "$2" >/dev/null 2>&1 \
      || hyperfine --warmup 1 --runs "$RUNS" --export-json "$WORK/.$1.$3.json" "$2" >/dev/null
  else
    hyperfine --warmup 1 --runs "$RUNS" --export-json "$WORK/.$1.$3.json" "$2" >/dev/null
  fi
}

# compare NAME "our command" PEER1 "peer command" [PEER2 "peer command" ...]
compare() {
  local name=$1 ours=$2
  shift 2
  local -a names=() cmds=()
  while [ $# -ge 2 ]; do
    if bash -c "$2" >/dev/null 2>&1; then
      names+=("$1") cmds+=("$2")
    else
      names+=("$1") cmds+=("")
    fi
    shift 2
  done
  rm -f "$WORK"/.ours.*.json "$WORK"/.peer*.json "$WORK"/.single*.json
  local -a single=()
  for k in "${!names[@]}"; do
    single+=("")
    if [ "$ONE_THREAD" != 0 ] && [ -n "${cmds[$k]}" ] && [[ " ${cmds[$k]}" =~ $THREADED_PEER ]]; then
      single[$k]="$ONE_THREAD_ENV ${cmds[$k]}"
    fi
  done
  local round k
  for round in $(seq "$ROUNDS"); do
    time_round ours "$ours" "$round"
    for k in "${!names[@]}"; do
      [ -n "${cmds[$k]}" ] && time_round "peer$k" "${cmds[$k]}" "$round"
      [ -n "${single[$k]}" ] && time_round "single$k" "${single[$k]}" "$round"
    done
  done
  local ours_fm; ours_fm=$(fastest_and_mean "$WORK"/.ours.*.json)
  local t_ours=${ours_fm% *}
  local m_ours; m_ours=$(peak_kib "$ours")
  local best="" best_name=""
  local line="$name: ours $(printf '%.3f' "$t_ours") s (mean $(printf '%.3f' "${ours_fm#* }")), ${m_ours} KiB"
  for k in "${!names[@]}"; do
    if [ -z "${cmds[$k]}" ]; then
      line+="; ${names[$k]} failed"
      continue
    fi
    local fm; fm=$(fastest_and_mean "$WORK"/.peer$k.*.json)
    local t=${fm% *}
    line+="; ${names[$k]} $(printf '%.3f' "$t") s (mean $(printf '%.3f' "${fm#* }"))"
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $t < $best else 1)"; then
      best=$t best_name=${names[$k]}
    fi
  done
  if [ -n "$best" ]; then
    line+="; ratio vs fastest ($best_name) $(python3 -c "print(f'{$t_ours/$best:.2f}')")"
  fi
  if [ "$ONE_THREAD" != 0 ] && [ -n "$best" ]; then
    # The fastest peer on one thread: the rerun where there was one, else the first run.
    local best1="" best1_name="" t1
    for k in "${!names[@]}"; do
      [ -z "${cmds[$k]}" ] && continue
      if [ -n "${single[$k]}" ]; then
        t1=$(fastest_and_mean "$WORK"/.single$k.*.json)
        t1=${t1% *}
        line+="; ${names[$k]} on one thread $(printf '%.3f' "$t1") s"
      else
        t1=$(fastest_and_mean "$WORK"/.peer$k.*.json)
        t1=${t1% *}
      fi
      if [ -z "$best1" ] || python3 -c "import sys; sys.exit(0 if $t1 < $best1 else 1)"; then
        best1=$t1 best1_name=${names[$k]}
      fi
    done
    line+="; ratio vs fastest on one thread ($best1_name) $(python3 -c "print(f'{$t_ours/$best1:.2f}')")"
  fi
  echo "$line"
}
export -f compare mean_seconds fastest_and_mean peak_kib time_round
export RUNS ROUNDS ONE_THREAD ONE_THREAD_ENV THREADED_PEER

for workload in "$HERE"/peers/*.sh; do
  [ -e "$workload" ] || continue
  if [ -n "$FILTER" ] && [[ "$(basename "$workload")" != *"$FILTER"* ]]; then continue; fi
  # shellcheck source=/dev/null
  source "$workload"
done
