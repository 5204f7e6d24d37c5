# AVIF and HEIC to JPEG through velmora-cli against heif-convert (the same library decodes;
# the rest is ours) on a 4000 x 3000 photo-like picture.
HEIF_SRC="$WORK/heif_photo.png"
convert -size 4000x3000 -seed 1 plasma:fractal -attenuate 0.3 +noise Gaussian -depth 8 \
  -type TrueColor "png24:$HEIF_SRC" 2>/dev/null \
  || convert -size 4000x3000 gradient:red-blue -depth 8 "png24:$HEIF_SRC"
heif-enc -A -q 60 "$HEIF_SRC" -o "$WORK/heif_photo.avif" >/dev/null
heif-enc -q 60 "$HEIF_SRC" -o "$WORK/heif_photo.heic" >/dev/null
# heif-convert writes only PNG or JPEG, so both sides decode and write a JPEG at quality 100
# through libjpeg-turbo.
compare avif_to_jpeg "$CLI convert --set JpegQuality=100 $WORK/heif_photo.avif $WORK/heif_ours.jpg" \
  heif-convert "heif-convert -q 100 $WORK/heif_photo.avif $WORK/heif_theirs.jpg"
compare heic_to_jpeg "$CLI convert --set JpegQuality=100 $WORK/heif_photo.heic $WORK/heif_ours.jpg" \
  heif-convert "heif-convert -q 100 $WORK/heif_photo.heic $WORK/heif_theirs.jpg"
