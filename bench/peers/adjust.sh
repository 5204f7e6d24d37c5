# Whole-process adjustments on the 4000 x 3000 picture of effects.sh (read a PPM, adjust,
# write a PPM), against the same operation in ImageMagick and libvips.
ADJ_SRC="$WORK/adj_src.ppm"
convert -size 4000x3000 -seed 7 plasma:fractal -depth 8 "ppm:$ADJ_SRC" 2>/dev/null \
  || convert -size 4000x3000 gradient:red-blue -depth 8 "ppm:$ADJ_SRC"

# adj_compare NAME EFFECT=ARGS "ImageMagick operations" "vips command and arguments after IN OUT"
adj_compare() {
  local -a vips=()
  [ -n "$4" ] && vips=(vips "vips $4")
  compare "adj_$1" "$CLI convert --effect $2 $ADJ_SRC $WORK/adj_ours.ppm" \
    imagemagick-1thread "convert -limit thread 1 $ADJ_SRC $3 $WORK/adj_im1.ppm" \
    imagemagick "convert $ADJ_SRC $3 $WORK/adj_im.ppm" \
    "${vips[@]}"
}
adj_compare gamma gamma=1.8 "-gamma 1.8" "gamma $ADJ_SRC $WORK/adj_vips.ppm --exponent 1.8"
adj_compare modulate hsl=36,-30,-20 "-modulate 80,70,120" ""
adj_compare rotate rotate=12.5,0,1 "-background black -rotate -12.5" "similarity $ADJ_SRC $WORK/adj_vips.ppm --angle=-12.5"
adj_compare unsharp sharpen=1.0,2,0 "-unsharp 0x2+1.0+0" "sharpen $ADJ_SRC $WORK/adj_vips.ppm --sigma 2"
adj_compare dilate morph=dilate,3 "-morphology Dilate Square:3" ""
