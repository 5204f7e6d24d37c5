# Targa to PPM through velmora-cli against netpbm's tgatoppm and ImageMagick on a
# 4000 x 3000 24-bit run-length encoded picture with flat areas and gradients.
TGA_IN="$WORK/tga_rle.tga"
convert -size 4000x3000 -seed 1 plasma:fractal -posterize 12 -depth 8 -type TrueColor \
  -compress RLE "tga:$TGA_IN" 2>/dev/null \
  || convert -size 4000x3000 gradient:red-blue -type TrueColor -compress RLE "tga:$TGA_IN"
compare tga_rle_to_ppm "$CLI convert $TGA_IN $WORK/tga_ours.ppm" \
  tgatoppm "tgatoppm $TGA_IN > $WORK/tga_netpbm.ppm" \
  imagemagick "convert $TGA_IN $WORK/tga_im.ppm"
