# GIF: a 4000 x 3000 256-colour picture decoded (to PPM and to BMP) and encoded from
# PPM, against ImageMagick, giflib's gif2rgb and netpbm.
IM=/usr/bin/convert
[ -x "$IM" ] || IM=convert
GIF="$WORK/gif_big.gif"
PPM="$WORK/gif_big.ppm"
"$IM" -size 4000x3000 -seed 7 plasma:fractal -colors 256 "$GIF"
"$IM" "$GIF" "$PPM"
# A 256-colour GIF reads as 8 bits x 1 sample, which the PNM writer takes for grey:
# ask for three samples to get the colour picture every peer writes.
compare gif_decode_ppm "$CLI convert --set SamplesPerPixel=3 $GIF $WORK/gif_ours.ppm" \
  imagemagick "$IM $GIF $WORK/gif_im.ppm" \
  giflib "gif2rgb -1 -o $WORK/gif_giflib.rgb $GIF" \
  netpbm "giftopnm $GIF > $WORK/gif_netpbm.ppm"
compare gif_decode_bmp "$CLI convert $GIF $WORK/gif_ours.bmp" \
  imagemagick "$IM $GIF $WORK/gif_im.bmp"
compare gif_encode "$CLI convert $PPM $WORK/gif_ours.gif" \
  imagemagick "$IM $PPM $WORK/gif_im.gif" \
  netpbm "pamtogif $PPM > $WORK/gif_netpbm.gif"
