# A 100-page Group 4 fax TIFF into one PDF: velmora-cli --all-pages against libtiff's
# tiff2pdf and ImageMagick. ImageMagick's Debian policy forbids writing PDF; as root the
# comparison runs it in a private mount namespace with the policy lifted for that process
# only, and with a single timed run (it takes minutes).
python3 "$HERE/tools/make_fax_page.py" "$WORK/page.pbm"
pnmtotiff "$WORK/page.pbm" > "$WORK/page.tif"
pages=()
for _ in $(seq 100); do pages+=("$WORK/page.tif"); done
tiffcp -c g4 "${pages[@]}" "$WORK/fax100.tif"

compare fax100_tiff_to_pdf "$CLI convert --all-pages $WORK/fax100.tif $WORK/ours.pdf" \
  tiff2pdf "tiff2pdf -o $WORK/t2p.pdf $WORK/fax100.tif"

if [ "$(id -u)" -eq 0 ] && command -v unshare >/dev/null && [ -z "${SKIP_IMAGEMAGICK_PDF:-}" ]; then
  sed '/pattern="PS"/d; /pattern="PS2"/d; /pattern="PS3"/d; /pattern="EPS"/d; /pattern="PDF"/d; /pattern="XPS"/d; /domain="resource"/d' \
    /etc/ImageMagick-6/policy.xml > "$WORK/policy.xml"
  start=$(date +%s.%N)
  unshare -m sh -c "mount --bind $WORK/policy.xml /etc/ImageMagick-6/policy.xml && convert $WORK/fax100.tif -compress Group4 $WORK/im.pdf" \
    >/dev/null 2>&1 && {
    end=$(date +%s.%N)
    ours=$(fastest_and_mean "$WORK"/.ours.*.json)
    ours=${ours% *}
    python3 -c "print(f'fax100_tiff_to_pdf: imagemagick {$end-$start:.3f} s (one run); ratio ours/imagemagick {$ours/($end-$start):.4f}')"
  }
else
  echo "fax100_tiff_to_pdf: imagemagick skipped (needs root for a private policy, or SKIP_IMAGEMAGICK_PDF set)"
fi
