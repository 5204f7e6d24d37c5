#!/usr/bin/env bash
# Converts every picture under a test-data folder to each writable format with one
# velmora-cli and records the outputs and exit statuses, so two builds can be compared
# byte for byte:  convert_testdata.sh CLI OUTDIR [TESTDATA]
#                 diff -r OUTDIR_A OUTDIR_B
# The clock is fixed (faketime) because PostScript, PDF and Targa files carry the date.
set -euo pipefail
cli=$(realpath "$1"); out=$2
data=$(realpath "${3:-$(dirname "$0")/../../../shared/testdata}")
mkdir -p "$out"; out=$(realpath "$out")
formats="bmp png tif jpg gif pcx tga ppm jp2 j2k wbmp ico ps pdf"
export cli out data formats
find "$data" -type f ! -name '*.md' ! -name '*.tsv' ! -name '*.html' ! -path '*/LICENSES/*' \
  -printf '%P\n' | sort | xargs -d '\n' -P "$(nproc)" -n 16 bash -c '
  for rel in "$@"; do
    dir="$out/$rel"; mkdir -p "$dir"
    for f in $formats; do
      status=0
      timeout 60 faketime -f "2026-01-01 12:00:00" "$cli" convert "$data/$rel" "$dir/out.$f" >/dev/null 2>&1 || status=$?
      echo "$f $status" >> "$dir/status"
    done
  done' _
echo "converted $(find "$out" -name status | wc -l) files into $out"
