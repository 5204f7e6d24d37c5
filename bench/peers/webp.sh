# WebP to PPM through velmora-cli against dwebp (the same library decodes; the rest is
# ours) on a 4000 x 3000 photo-like picture, lossy and lossless; PPM to WebP against cwebp.
WEBP_SRC="$WORK/webp_photo.ppm"
convert -size 4000x3000 -seed 1 plasma:fractal -attenuate 0.3 +noise Gaussian -depth 8 \
  -type TrueColor "ppm:$WEBP_SRC" 2>/dev/null \
  || convert -size 4000x3000 gradient:red-blue -depth 8 "ppm:$WEBP_SRC"
convert "$WEBP_SRC" "$WORK/webp_photo.png"
cwebp -quiet -q 80 "$WORK/webp_photo.png" -o "$WORK/webp_lossy.webp"
cwebp -quiet -lossless -z 1 "$WORK/webp_photo.png" -o "$WORK/webp_lossless.webp"
compare webp_lossy_to_ppm "$CLI convert $WORK/webp_lossy.webp $WORK/webp_ours.ppm" \
  dwebp "dwebp -quiet -ppm $WORK/webp_lossy.webp -o $WORK/webp_dwebp.ppm"
compare webp_lossless_to_ppm "$CLI convert $WORK/webp_lossless.webp $WORK/webp_ours.ppm" \
  dwebp "dwebp -quiet -ppm $WORK/webp_lossless.webp -o $WORK/webp_dwebp.ppm"
compare ppm_to_webp "$CLI convert --set WebpQuality=80 $WORK/webp_photo.png $WORK/webp_ours.webp" \
  cwebp "cwebp -quiet -q 80 $WORK/webp_photo.png -o $WORK/webp_cwebp.webp"
