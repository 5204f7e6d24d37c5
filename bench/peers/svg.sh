# SVG to PNG through velmora-cli (QtSvg draws) against rsvg-convert (librsvg draws): the
# sample folder's drawing and a busy generated one (800 curves, gradients, text), each at
# its natural size, at 4 times and at 4000 px wide. Different renderers and PNG writers,
# so the ratio is the whole job's: read, draw, write.
SVG_SAMPLE="$(dirname "$CLI")/../samples/drawing.svg"
SVG_BUSY="$WORK/busy.svg"
python3 - "$SVG_BUSY" <<'PY'
import random, sys
r = random.Random(1)
out = ['<svg xmlns="http://www.w3.org/2000/svg" width="640" height="480" viewBox="0 0 640 480">',
       '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">'
       '<stop offset="0" stop-color="#204080"/><stop offset="1" stop-color="#f0c040"/></linearGradient>'
       '<radialGradient id="h"><stop offset="0" stop-color="#fff" stop-opacity="0.9"/>'
       '<stop offset="1" stop-color="#c03060" stop-opacity="0.2"/></radialGradient></defs>',
       '<rect width="640" height="480" fill="url(#g)"/>']
for i in range(800):
    p = [r.uniform(0, 640) if k % 2 == 0 else r.uniform(0, 480) for k in range(8)]
    out.append('<path d="M%.1f %.1f C %.1f %.1f, %.1f %.1f, %.1f %.1f" stroke="#%06x" stroke-width="%.1f" '
               'fill="%s" fill-opacity="0.3"/>' % (*p, r.randrange(1 << 24), r.uniform(0.5, 4),
                                                   'url(#h)' if i % 3 == 0 else 'none'))
out.append('<text x="40" y="440" font-size="48" font-family="sans-serif" fill="#ffffff">Velmora</text></svg>')
open(sys.argv[1], 'w').write('\n'.join(out))
PY
for svg in "$SVG_SAMPLE" "$SVG_BUSY"; do
  [ -f "$svg" ] || { echo "svg: $svg is missing (make builds the sample folder)"; continue; }
  name=$(basename "$svg" .svg)
  # the natural size; WantedSide is the long side of the size drawn
  read -r w h < <($CLI info "$svg" 2>/dev/null | awk '/^width:/ {w = $2} /^height:/ {h = $2} END {print w, h}')
  long=$(( w > h ? w : h ))
  compare "svg_${name}_natural_to_png" "$CLI convert $svg $WORK/svg_ours.png" \
    rsvg-convert "rsvg-convert $svg -o $WORK/svg_rsvg.png"
  compare "svg_${name}_4x_to_png" "$CLI convert --set WantedSide=$(( long * 4 )) $svg $WORK/svg_ours.png" \
    rsvg-convert "rsvg-convert -z 4 $svg -o $WORK/svg_rsvg.png"
  compare "svg_${name}_4000px_to_png" "$CLI convert --set WantedSide=$(( 4000 * long / w )) $svg $WORK/svg_ours.png" \
    rsvg-convert "rsvg-convert -w 4000 $svg -o $WORK/svg_rsvg.png"
done
