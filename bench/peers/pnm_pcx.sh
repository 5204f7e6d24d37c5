# Whole-process decodes of a 4000 x 3000 photo-like picture: PCX (24-bit, run-length)
# and PPM, each written out as PPM by every tool so the output side is the same.
PNM_SRC="$WORK/pnm_src.ppm"
convert -size 4000x3000 -seed 7 plasma:fractal -depth 8 "ppm:$PNM_SRC" 2>/dev/null \
  || convert -size 4000x3000 gradient:red-blue -depth 8 "ppm:$PNM_SRC"
PCX_IN="$WORK/pnm_in.pcx"
ppmtopcx -24bit "$PNM_SRC" > "$PCX_IN" 2>/dev/null
compare pcx_decode "$CLI convert $PCX_IN $WORK/pcx_ours.ppm" \
  pcxtoppm "pcxtoppm $PCX_IN > $WORK/pcx_netpbm.ppm" \
  imagemagick "convert $PCX_IN $WORK/pcx_im.ppm"
compare ppm_decode "$CLI convert $PNM_SRC $WORK/ppm_ours.ppm" \
  netpbm "ppmtoppm < $PNM_SRC > $WORK/ppm_netpbm.ppm" \
  imagemagick "convert $PNM_SRC $WORK/ppm_im.ppm"
compare pcx_encode "$CLI convert $PNM_SRC $WORK/enc_ours.pcx" \
  ppmtopcx "ppmtopcx -24bit $PNM_SRC > $WORK/enc_netpbm.pcx" \
  imagemagick "convert $PNM_SRC $WORK/enc_im.pcx"
