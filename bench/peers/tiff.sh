# TIFF decode and encode through velmora-cli against libtiff's tiffcp: a 4000 x 3000
# photo-like RGB picture (LZW, LZW with predictor, PackBits) and an A4 fax page at
# 300 dpi (Group 3 2-D, Group 4). Decoding writes an uncompressed TIFF on both sides.
TIFF_RAW="$WORK/tiff_photo.tif"
convert -size 4000x3000 -seed 1 plasma:fractal -attenuate 0.3 +noise Gaussian -depth 8 \
  -type TrueColor -compress none "$TIFF_RAW" 2>/dev/null
tiffcp -c lzw "$TIFF_RAW" "$WORK/tiff_lzw.tif"
tiffcp -c lzw:2 "$TIFF_RAW" "$WORK/tiff_lzw2.tif"
tiffcp -c packbits "$TIFF_RAW" "$WORK/tiff_packbits.tif"

# Text-like A4 page: rows of glyphs built from 3 x 3 cells.
python3 - "$WORK/tiff_page.pbm" <<'PY'
import random, sys
random.seed(3)
w, h = 2480, 3508
rb = (w + 7) // 8
rows = [bytearray(rb) for _ in range(h)]
def box(x0, y0, x1, y1):
    for y in range(y0, min(h, y1)):
        r = rows[y]
        for x in range(x0, min(w, x1)):
            r[x >> 3] |= 0x80 >> (x & 7)
y = 150
while y + 40 < h - 150:
    x = 120 + random.randrange(40)
    while x + 20 < w - 120:
        for c in range(2 + random.randrange(8)):
            if x + 20 >= w - 120:
                break
            for gy in range(8):
                for gx in range(6):
                    if random.randrange(3) == 0:
                        box(x + gx * 3, y + gy * 3, x + gx * 3 + 3, y + gy * 3 + 3)
            x += 20
        x += 20 + random.randrange(30)
    y += 40 + (60 if random.randrange(7) == 0 else 0)
open(sys.argv[1], 'wb').write(b'P4\n%d %d\n' % (w, h) + b''.join(rows))
PY
pnmtotiff "$WORK/tiff_page.pbm" > "$WORK/tiff_page.tif" 2>/dev/null
tiffcp -c g3:2d "$WORK/tiff_page.tif" "$WORK/tiff_g3.tif"
tiffcp -c g4 "$WORK/tiff_page.tif" "$WORK/tiff_g4.tif"

for kind in lzw lzw2 packbits g3 g4; do
  compare "tiff_decode_$kind" "$CLI convert --set TiffCompression=0 $WORK/tiff_$kind.tif $WORK/tiff_ours.tif" \
    tiffcp "tiffcp -c none $WORK/tiff_$kind.tif $WORK/tiff_peer.tif"
done
compare tiff_encode_lzw "$CLI convert --set TiffCompression=5 $TIFF_RAW $WORK/tiff_ours.tif" \
  tiffcp "tiffcp -c lzw $TIFF_RAW $WORK/tiff_peer.tif"
compare tiff_encode_g4 "$CLI convert --set TiffCompression=4 $WORK/tiff_page.tif $WORK/tiff_ours.tif" \
  tiffcp "tiffcp -c g4 $WORK/tiff_page.tif $WORK/tiff_peer.tif"
