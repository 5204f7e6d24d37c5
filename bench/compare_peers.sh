#!/usr/bin/env bash
# Whole-process comparisons with the peer tools: each workload in bench/peers/*.sh
# prepares its input and calls `compare`, which times our command and every peer with
# hyperfine, measures peak memory with /usr/bin/time, and prints the ratio
# ours / fastest peer (<= 1.0 means we are at least as fast).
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

mean_seconds() {  # hyperfine json -> mean
  python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["results"][0]["mean"])' "$1"
}

peak_kib() {  # command -> max resident KiB
  /usr/bin/time -f '%M' -o "$WORK/.mem" bash -c "$1" >/dev/null 2>&1 || true
  tail -n 1 "$WORK/.mem"
}

# compare NAME "our command" PEER1 "peer command" [PEER2 "peer command" ...]
compare() {
  local name=$1 ours=$2
  shift 2
  hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$WORK/.ours.json" "$ours" >/dev/null 2>&1 \
    || hyperfine --warmup 1 --runs "$RUNS" --export-json "$WORK/.ours.json" "$ours" >/dev/null
  local t_ours; t_ours=$(mean_seconds "$WORK/.ours.json")
  local m_ours; m_ours=$(peak_kib "$ours")
  local best="" best_name=""
  local line="$name: ours $(printf '%.3f' "$t_ours") s, ${m_ours} KiB"
  while [ $# -ge 2 ]; do
    local pname=$1 pcmd=$2
    shift 2
    if ! bash -c "$pcmd" >/dev/null 2>&1; then
      line+="; $pname failed"
      continue
    fi
    hyperfine --warmup 1 --runs "$RUNS" --export-json "$WORK/.peer.json" "$pcmd" >/dev/null
    local t; t=$(mean_seconds "$WORK/.peer.json")
    line+="; $pname $(printf '%.3f' "$t") s"
    if [ -z "$best" ] || python3 -c "import sys; sys.exit(0 if $t < $best else 1)"; then
      best=$t best_name=$pname
    fi
  done
  if [ -n "$best" ]; then
    line+="; ratio vs fastest ($best_name) $(python3 -c "print(f'{$t_ours/$best:.2f}')")"
  fi
  echo "$line"
}
export -f compare mean_seconds peak_kib
export RUNS

for workload in "$HERE"/peers/*.sh; do
  [ -e "$workload" ] || continue
  if [ -n "$FILTER" ] && [[ "$(basename "$workload")" != *"$FILTER"* ]]; then continue; fi
  # shellcheck source=/dev/null
  source "$workload"
done
