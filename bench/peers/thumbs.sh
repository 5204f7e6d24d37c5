# The thumbnail view filling a folder of 200 JPEGs of 1600 x 1200 (all thumbnails made,
# 128-pixel cells) against vipsthumbnail -s 128 on the same files: cold (an empty
# thumbnail cache before every run) and warm (the second visit, from the cache).
THUMBS_BENCH="$(dirname "$CLI")/velmora_thumbs_bench"
if [ ! -x "$THUMBS_BENCH" ] || ! command -v vipsthumbnail >/dev/null; then
  echo "thumbs: skipped (needs $THUMBS_BENCH and vipsthumbnail)"
else
  THUMBS_DIR="$WORK/thumbs_jpegs"
  mkdir -p "$THUMBS_DIR" "$WORK/thumbs_vips"
  convert -size 1600x1200 -seed 3 plasma:fractal -attenuate 0.3 +noise Gaussian -quality 90 \
    "$THUMBS_DIR/base.jpg" 2>/dev/null \
    || convert -size 1600x1200 gradient:red-blue -quality 90 "$THUMBS_DIR/base.jpg"
  for i in $(seq -w 1 200); do cp "$THUMBS_DIR/base.jpg" "$THUMBS_DIR/photo_$i.jpg"; done
  rm "$THUMBS_DIR/base.jpg"
  THUMBS_CACHE="$WORK/thumbs_cache"
  VIPS_ONE="vipsthumbnail -s 128 -o $WORK/thumbs_vips/%s.jpg $THUMBS_DIR/*.jpg"
  VIPS_PAR="ls $THUMBS_DIR/*.jpg | xargs -P $(nproc) -n 25 vipsthumbnail -s 128 -o $WORK/thumbs_vips/%s.jpg"
  compare thumbs_fill_cold \
    "bash -c 'rm -rf $THUMBS_CACHE && XDG_CACHE_HOME=$THUMBS_CACHE $THUMBS_BENCH $THUMBS_DIR'" \
    vipsthumbnail "bash -c '$VIPS_ONE'" vipsthumbnail_parallel "bash -c '$VIPS_PAR'"
  XDG_CACHE_HOME="$THUMBS_CACHE" "$THUMBS_BENCH" "$THUMBS_DIR" 2>/dev/null
  compare thumbs_fill_warm "bash -c 'XDG_CACHE_HOME=$THUMBS_CACHE $THUMBS_BENCH $THUMBS_DIR'" \
    vipsthumbnail "bash -c '$VIPS_ONE'" vipsthumbnail_parallel "bash -c '$VIPS_PAR'"
  # Cold / warm of our own two runs.
  hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$WORK/.thumbs_cold.json" \
    --prepare "rm -rf $THUMBS_CACHE" "env XDG_CACHE_HOME=$THUMBS_CACHE $THUMBS_BENCH $THUMBS_DIR" >/dev/null 2>&1
  XDG_CACHE_HOME="$THUMBS_CACHE" "$THUMBS_BENCH" "$THUMBS_DIR" 2>/dev/null
  hyperfine -N --warmup 1 --runs "$RUNS" --export-json "$WORK/.thumbs_warm.json" \
    "env XDG_CACHE_HOME=$THUMBS_CACHE $THUMBS_BENCH $THUMBS_DIR" >/dev/null 2>&1
  # --- velmora-cli thumbnail: the same 200 files from the command line, one file per
  # processor at a time, against vipsthumbnail run by xargs on as many processes.
  mkdir -p "$WORK/thumbs_cli"
  compare thumbs_cli "$CLI thumbnail -s 128 -o $WORK/thumbs_cli $(echo "$THUMBS_DIR"/*.jpg)" \
    vipsthumbnail_parallel "bash -c '$VIPS_PAR'"
  echo "thumbs_cold_over_warm: $(python3 -c "print(f'{$(mean_seconds "$WORK/.thumbs_cold.json")/$(mean_seconds "$WORK/.thumbs_warm.json"):.1f}')") x faster from the cache"
fi
