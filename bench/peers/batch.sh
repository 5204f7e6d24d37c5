# Batch conversion of 200 JPEGs of 1600 x 1200 (the thumbnail workload's pictures) to PNG
# and to TIFF: `velmora-cli batch` on all usable cores against ImageMagick's mogrify and
# `vips copy`, each run by `xargs -P` on the same number of cores.
# Settings as near as the tools allow: PNG at zlib level 5 (ours) / 6 (vips) / 7 with
# adaptive filters (ImageMagick's default); TIFF uncompressed everywhere (ImageMagick would
# keep the JPEG compression of its input without -compress None).
if ! command -v mogrify >/dev/null || ! command -v vips >/dev/null; then
  echo "batch: skipped (needs mogrify and vips)"
else
  BATCH_DIR="$WORK/batch_jpegs"
  mkdir -p "$BATCH_DIR"
  convert -size 1600x1200 -seed 3 plasma:fractal -attenuate 0.3 +noise Gaussian -quality 90 \
    "$BATCH_DIR/base.jpg" 2>/dev/null \
    || convert -size 1600x1200 gradient:red-blue -quality 90 "$BATCH_DIR/base.jpg"
  for i in $(seq -w 1 200); do cp "$BATCH_DIR/base.jpg" "$BATCH_DIR/photo_$i.jpg"; done
  rm "$BATCH_DIR/base.jpg"
  CORES=$(nproc)
  for fmt in png tiff; do
    ext=$fmt
    [ "$fmt" = tiff ] && ext=tif
    mkdir -p "$WORK/batch_ours_$fmt" "$WORK/batch_im_$fmt" "$WORK/batch_vips_$fmt"
    # "in out" pairs for vips, which names its output itself
    for f in "$BATCH_DIR"/*.jpg; do
      echo "$f $WORK/batch_vips_$fmt/$(basename "$f" .jpg).$ext"
    done > "$WORK/batch_pairs_$fmt.txt"
    im_options="-format $ext"
    [ "$fmt" = tiff ] && im_options="$im_options -compress None"
    compare "batch_$fmt" \
      "$CLI batch --format $fmt --overwrite --out $WORK/batch_ours_$fmt $(echo "$BATCH_DIR"/*.jpg)" \
      mogrify_xargs "bash -c 'ls $BATCH_DIR/*.jpg | xargs -P $CORES -n 4 mogrify -path $WORK/batch_im_$fmt $im_options'" \
      vips_xargs "bash -c 'xargs -P $CORES -n 2 vips copy < $WORK/batch_pairs_$fmt.txt'"
    echo "batch_$fmt sizes: ours $(du -sk "$WORK/batch_ours_$fmt" | cut -f1) KiB;" \
      "mogrify $(du -sk "$WORK/batch_im_$fmt" | cut -f1) KiB; vips $(du -sk "$WORK/batch_vips_$fmt" | cut -f1) KiB"
  done
fi
