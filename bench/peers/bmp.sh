# BMP to PPM through velmora-cli against ImageMagick and libvips on a 4000 x 3000
# photo-like 24-bit bitmap.
BMP_IN="$WORK/bmp_photo.bmp"
convert -size 4000x3000 -seed 1 plasma:fractal -attenuate 0.3 +noise Gaussian -depth 8 \
  -type TrueColor "BMP3:$BMP_IN" 2>/dev/null \
  || convert -size 4000x3000 gradient:red-blue -type TrueColor "BMP3:$BMP_IN"
compare bmp_to_ppm "$CLI convert $BMP_IN $WORK/bmp_ours.ppm" \
  imagemagick "convert $BMP_IN $WORK/bmp_im.ppm" \
  vips "vips copy $BMP_IN $WORK/bmp_vips.ppm"
