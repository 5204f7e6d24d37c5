# Reducing a 4000 x 3000 colour picture to a 256-colour palette (the raster's
# quantizer behind the GIF writer) against ImageMagick doing the same without dither.
RASTER_BMP="$WORK/raster_big.bmp"
convert -size 4000x3000 plasma:fractal -depth 8 "BMP3:$RASTER_BMP" 2>/dev/null \
  || convert -size 4000x3000 gradient:red-blue "BMP3:$RASTER_BMP"
compare raster_quantize_gif "$CLI convert $RASTER_BMP $WORK/raster_ours.gif" \
  imagemagick "convert $RASTER_BMP +dither -colors 256 $WORK/raster_im.gif"
