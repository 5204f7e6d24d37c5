# JPEG to PPM and PPM to JPEG through velmora-cli against djpeg/cjpeg and ImageMagick on a
# 4000 x 3000 photo-like picture; PNG to PPM against pngtopam and ImageMagick.
JPEG_SRC="$WORK/jpeg_photo.ppm"
convert -size 4000x3000 -seed 1 plasma:fractal -attenuate 0.3 +noise Gaussian -depth 8 \
  -type TrueColor "ppm:$JPEG_SRC" 2>/dev/null \
  || convert -size 4000x3000 gradient:red-blue -depth 8 "ppm:$JPEG_SRC"
cjpeg -quality 85 "$JPEG_SRC" > "$WORK/jpeg_photo.jpg"
compare jpeg_to_ppm "$CLI convert $WORK/jpeg_photo.jpg $WORK/jpeg_ours.ppm" \
  djpeg "djpeg -pnm -outfile $WORK/jpeg_djpeg.ppm $WORK/jpeg_photo.jpg" \
  imagemagick "convert $WORK/jpeg_photo.jpg $WORK/jpeg_im.ppm"
compare ppm_to_jpeg "$CLI convert --set JpegQuality=85 $JPEG_SRC $WORK/jpeg_ours.jpg" \
  cjpeg "cjpeg -quality 85 -outfile $WORK/jpeg_cjpeg.jpg $JPEG_SRC" \
  imagemagick "convert $JPEG_SRC -quality 85 $WORK/jpeg_im.jpg"
convert "$JPEG_SRC" "$WORK/jpeg_photo.png"
compare png_to_ppm "$CLI convert $WORK/jpeg_photo.png $WORK/png_ours.ppm" \
  pngtopam "pngtopam $WORK/jpeg_photo.png > $WORK/png_netpbm.ppm" \
  imagemagick "convert $WORK/jpeg_photo.png $WORK/png_im.ppm"
