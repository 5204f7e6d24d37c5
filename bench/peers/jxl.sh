# JPEG XL to PPM through velmora-cli against djxl (the same library decodes; the rest is
# ours) on a 4000 x 3000 photo-like picture, lossy and lossless.
JXL_SRC="$WORK/jxl_photo.png"
convert -size 4000x3000 -seed 1 plasma:fractal -attenuate 0.3 +noise Gaussian -depth 8 \
  -type TrueColor "png24:$JXL_SRC" 2>/dev/null \
  || convert -size 4000x3000 gradient:red-blue -depth 8 "png24:$JXL_SRC"
cjxl "$JXL_SRC" "$WORK/jxl_lossy.jxl" -d 1 >/dev/null 2>&1
cjxl "$JXL_SRC" "$WORK/jxl_lossless.jxl" -d 0 -e 3 >/dev/null 2>&1
compare jxl_lossy_to_ppm "$CLI convert $WORK/jxl_lossy.jxl $WORK/jxl_ours.ppm" \
  djxl "djxl $WORK/jxl_lossy.jxl $WORK/jxl_djxl.ppm --quiet"
compare jxl_lossless_to_ppm "$CLI convert $WORK/jxl_lossless.jxl $WORK/jxl_ours.ppm" \
  djxl "djxl $WORK/jxl_lossless.jxl $WORK/jxl_djxl.ppm --quiet"
