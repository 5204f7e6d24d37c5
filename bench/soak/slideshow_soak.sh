#!/usr/bin/env bash
# Soak run of the viewer: a slide-show at the shortest interval (1 s) over a folder of 500
# mixed pictures, some broken and some deleted while it runs, for DURATION seconds (600 by
# default) under Xvfb with a window manager. Reports the resident memory after the first
# minute and at the end, whether the program still runs, and the dialogs it left open.
#   bench/soak/slideshow_soak.sh BUILD_DIR [DURATION] [DISPLAY_NUMBER]
set -uo pipefail
build=$(cd "${1:?build folder}" && pwd)
duration=${2:-600}
display=:${3:-89}
work=$(mktemp -d /tmp/velmora-soak.XXXXXX)
pics=$work/pictures config=$work/config runtime=$work/runtime
mkdir -p "$pics" "$config" "$runtime"
chmod 700 "$runtime"
cleanup() {
  [ -n "${viewer:-}" ] && kill "$viewer" 2>/dev/null
  [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null
  [ -n "${xvfb:-}" ] && kill "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# 500 pictures: the sample folder's formats over and over, every tenth one broken (cut to
# its first 60 bytes), every twenty-fifth one a file of another type under a picture name.
samples=("$build"/samples/*)
for i in $(seq 0 499); do
  src=${samples[$((i % ${#samples[@]}))]}
  name=$(printf 'p%03d-%s' "$i" "$(basename "$src")")
  if (( i % 10 == 9 )); then head -c 60 "$src" > "$pics/$name"
  elif (( i % 25 == 24 )); then cp "${samples[0]}" "$pics/${name%.*}.png"
  else cp "$src" "$pics/$name"; fi
done

Xvfb "$display" -screen 0 1600x1000x24 >/dev/null 2>&1 & xvfb=$!
sleep 1
DISPLAY=$display openbox >/dev/null 2>&1 & wm=$!
sleep 1
export DISPLAY=$display VELMORA_CONFIG_HOME=$config XDG_CONFIG_HOME=$config XDG_RUNTIME_DIR=$runtime

# A first start writes the settings; the shortest slide interval goes in before the run.
timeout 5 "$build/bin/velmora" --new-instance "$pics" >/dev/null 2>&1
sed -i 's/^"Interval"=dword:.*/"Interval"=dword:00000001/I' "$config/user.reg"

"$build/bin/velmora" --new-instance "$pics" >"$work/viewer.log" 2>&1 & viewer=$!
sleep 4
xdotool search --sync --pid "$viewer" --onlyvisible --name "Velmora" windowactivate --sync 2>/dev/null
xdotool key F4
rss() { awk '/^VmRSS/ {print $2}' "/proc/$viewer/status" 2>/dev/null; }
windows() { xdotool search --onlyvisible --pid "$viewer" 2>/dev/null | wc -l; }
start_windows=$(windows)
answered=0 deleted=0 rss_minute=""
for second in $(seq 1 "$duration"); do
  sleep 1
  kill -0 "$viewer" 2>/dev/null || { echo "soak: the viewer ended after $second s"; exit 1; }
  (( second == 60 )) && rss_minute=$(rss)
  (( second == 90 )) && [ -n "${SOAK_SHOT:-}" ] && import -window root "$SOAK_SHOT"
  (( second % 100 == 0 )) && echo "soak: $second s, captions: $(xdotool search --onlyvisible --pid "$viewer" getwindowname %@ 2>/dev/null | tr '\n' '|')"
  # a picture deleted every 20 s, ahead of the slide-show or just shown
  if (( second % 20 == 0 )); then
    victim=$(ls "$pics" | shuf -n 1 --random-source=<(yes)) && rm -f "$pics/$victim" && deleted=$((deleted + 1))
  fi
  # the end-of-folder question: answered yes, so the show goes on from the first picture
  if (( $(windows) > start_windows )); then xdotool key Return; answered=$((answered + 1)); fi
done
rss_end=$(rss)
sleep 2
left=$(( $(windows) - start_windows ))
echo "soak: ${duration} s, $deleted files deleted during the run, $answered dialogs answered, $left dialogs left open"
echo "soak: resident memory after the first minute ${rss_minute} kB, at the end ${rss_end} kB ($(awk -v a="$rss_minute" -v b="$rss_end" 'BEGIN { printf "%+.1f", (b - a) * 100 / a }') %)"
[ "$left" -le 0 ] || exit 1
