# Downloads by HTTP address (a local server on 127.0.0.1) and first frames of video files.
if command -v python3 >/dev/null && command -v curl >/dev/null && command -v convert >/dev/null; then
  convert -size 2400x1600 gradient:red-blue "$WORK/download.png"
  python3 -u -m http.server 0 --bind 127.0.0.1 --directory "$WORK" >"$WORK/.http.log" 2>&1 &
  http_pid=$!
  http_port=""
  for _ in $(seq 50); do
    http_port=$(sed -n 's/.* port \([0-9]*\) .*/\1/p' "$WORK/.http.log" | head -n 1)
    [ -n "$http_port" ] && break
    sleep 0.1
  done
  if [ -n "$http_port" ]; then
    url="http://127.0.0.1:$http_port/download.png"
    compare "download_png_to_bmp" "$CLI convert $url $WORK/dl-ours.bmp" \
      curl+convert "curl -s -o $WORK/dl-peer.png $url && convert $WORK/dl-peer.png $WORK/dl-peer.bmp"
  fi
  kill "$http_pid" 2>/dev/null || true
  wait "$http_pid" 2>/dev/null || true
fi

if command -v ffmpeg >/dev/null; then
  ffmpeg -loglevel error -y -f lavfi -i testsrc=size=1280x720:rate=25:duration=4 \
    -c:v mjpeg -q:v 3 "$WORK/clip.avi"
  compare "avi_first_frame_to_bmp" "$CLI convert $WORK/clip.avi $WORK/frame-ours.bmp" \
    ffmpeg "ffmpeg -loglevel error -y -i $WORK/clip.avi -frames:v 1 $WORK/frame-peer.bmp"
fi
