#!/usr/bin/env bash
# Streaming conversion of a 40000 x 40000 RGB TIFF (LZW strips with the predictor) to an
# uncompressed TIFF and to PNG, against tiffcp (BigTIFF, as the output passes 4 GB) and
# vips copy: wall time and peak resident memory of each, fastest of BENCH_ROUNDS rounds.
#   bash bench/stream_big.sh build/bin/velmora-cli [WORKDIR]   (needs ~14 GB of disk)
set -euo pipefail
CLI=$(realpath "${1:-build/bin/velmora-cli}")
WORK=${2:-$(mktemp -d "${TMPDIR:-/tmp}/velmora-stream.XXXXXX")}
ROUNDS=${BENCH_ROUNDS:-2}
cd "$WORK"
if [ ! -f big_lzw.tif ]; then
  convert -size 2000x2000 -seed 1 plasma:fractal -depth 8 tile.ppm
  vips replicate tile.ppm rep.v 20 20
  vips tiffsave rep.v big_lzw.tif --compression lzw --predictor horizontal
  rm -f rep.v
fi
run() {  # NAME OUTPUT COMMAND...: "NAME seconds KiB" per round
  local name=$1 out=$2
  shift 2
  for r in $(seq "$ROUNDS"); do
    /usr/bin/time -f "%e %M" -o .t "$@" >/dev/null 2>&1
    echo "$name $(cat .t)"
    rm -f "$out"
  done
}
{
  run ours_tif ours.tif "$CLI" convert --set TiffCompression=0 big_lzw.tif ours.tif
  run tiffcp peer.tif tiffcp -8 -c none big_lzw.tif peer.tif
  run ours_png ours.png "$CLI" convert big_lzw.tif ours.png
  run vips_png peer.png vips copy big_lzw.tif peer.png
} | sort -k1,1 -k2,2n | awk '!seen[$1]++ { printf "%-9s %8.2f s %9d KiB\n", $1, $2, $3 }'
