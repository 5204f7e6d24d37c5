# Whole-process effects on a 4000 x 3000 24-bit picture: read a PPM, apply one effect,
# write a PPM, so the codec cost is small and the same for every tool. ImageMagick runs
# once on one thread and once on all; libvips uses all threads.
FX_SRC="$WORK/fx_src.ppm"
convert -size 4000x3000 -seed 7 plasma:fractal -depth 8 "ppm:$FX_SRC" 2>/dev/null \
  || convert -size 4000x3000 gradient:red-blue -depth 8 "ppm:$FX_SRC"
# vips masks: width height scale offset, then the rows.
printf '3 3 16 0\n1 2 1\n2 4 2\n1 2 1\n' > "$WORK/fx_blur.mat"
printf '3 3 1 128\n-1 -1 0\n-1 0 1\n0 1 1\n' > "$WORK/fx_emboss.mat"
FX_BLUR="-define convolve:scale=1/16 -convolve 1,2,1,2,4,2,1,2,1"
FX_EMBOSS="-bias 50% -convolve -1,-1,0,-1,0,1,0,1,1"

# fx_compare NAME EFFECT "ImageMagick operations" "vips command and arguments after IN OUT"
fx_compare() {
  compare "fx_$1" "$CLI convert --effect $2 $FX_SRC $WORK/fx_ours.ppm" \
    imagemagick-1thread "convert -limit thread 1 $FX_SRC $3 $WORK/fx_im1.ppm" \
    imagemagick "convert $FX_SRC $3 $WORK/fx_im.ppm" \
    vips "vips $4"
}
fx_compare blur blur "$FX_BLUR" "conv $FX_SRC $WORK/fx_vips.ppm $WORK/fx_blur.mat --precision integer"
fx_compare emboss emboss "$FX_EMBOSS" "conv $FX_SRC $WORK/fx_vips.ppm $WORK/fx_emboss.mat --precision integer"
fx_compare negative negative "-negate" "invert $FX_SRC $WORK/fx_vips.ppm"
fx_compare gray gray "-grayscale Rec601Luma" "colourspace $FX_SRC $WORK/fx_vips.ppm b-w"
fx_compare flip flip-h "-flop" "flip $FX_SRC $WORK/fx_vips.ppm horizontal"
fx_compare rotate90 rotate90 "-rotate -90" "rot $FX_SRC $WORK/fx_vips.ppm d270"
