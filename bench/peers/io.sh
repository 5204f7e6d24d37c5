# velmora-cli start-up and a plain conversion through the IO component, against
# ImageMagick and netpbm doing the same.
BMP="$WORK/io_big.bmp"
convert -size 4000x3000 plasma:fractal -depth 8 "BMP3:$BMP" 2>/dev/null \
  || convert -size 4000x3000 gradient:red-blue "BMP3:$BMP"
compare io_info "$CLI info $BMP" \
  identify "identify $BMP"
compare io_bmp_to_ppm "$CLI convert $BMP $WORK/io_ours.ppm" \
  imagemagick "convert $BMP $WORK/io_im.ppm" \
  netpbm "bmptopnm $BMP > $WORK/io_netpbm.ppm"
