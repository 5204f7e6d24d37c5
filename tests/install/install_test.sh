#!/usr/bin/env bash
# Installs the build into a temporary DESTDIR and checks it as a desktop would: every file
# where the freedesktop specifications expect it, the desktop entry, metainfo and manual
# pages accepted by their validators, the installed programs running from that tree, and
# `make uninstall` taking everything away again.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR PREFIX
set -u
build=$1 source=$2 prefix=$3
dest=$(mktemp -d)
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The build folder's own manifest (of a real `make install`) is kept as it was.
manifest=$build/install_manifest.txt
saved=""
if [ -f "$manifest" ]; then saved=$(mktemp); cp "$manifest" "$saved"; fi
cleanup() {
  rm -rf "$dest"
  if [ -n "$saved" ]; then mv "$saved" "$manifest"; else rm -f "$manifest"; fi
}
trap cleanup EXIT

DESTDIR=$dest cmake --install "$build" > "$dest.log" 2>&1 || { cat "$dest.log"; fail "cmake --install"; }
rm -f "$dest.log"
root=$dest$prefix

expected=(
  bin/velmora bin/velmora-cli lib/velmora/libvelmora_metafile_qt.so
  share/applications/velmora.desktop share/metainfo/io.velmora.Viewer.metainfo.xml
  share/icons/hicolor/scalable/apps/velmora.svg
  share/man/man1/velmora.1.gz share/man/man1/velmora-cli.1.gz
  share/doc/velmora/README.md share/doc/velmora/copyright share/doc/velmora/changelog.gz
  share/velmora/icons/jpg.ico share/velmora/icons/png.ico
  share/doc/velmora/help.html
)
for size in 16 22 24 32 48 64 128 256; do expected+=("share/icons/hicolor/${size}x${size}/apps/velmora.png"); done
for file in "${expected[@]}"; do [ -f "$root/$file" ] || fail "missing $prefix/$file"; done
for program in velmora velmora-cli; do [ -x "$root/bin/$program" ] || fail "$program is not executable"; done
[ -d "$root/share/velmora" ] || fail "missing the data folder $prefix/share/velmora"

# Each theme icon is a PNG of its folder's size, read by our reader and by ImageMagick.
for size in 16 48 256; do
  icon=$root/share/icons/hicolor/${size}x${size}/apps/velmora.png
  "$build/bin/velmora-cli" info "$icon" | grep -q "^width: $size$" || fail "icon $size: our reader disagrees"
  [ "$(identify -format '%wx%h %[channels]' "$icon" 2>/dev/null)" = "${size}x${size} srgba" ] || fail "icon $size: not ${size}x${size} with alpha"
done

# The installation record names the data folder.
hive=$dest/etc/velmora/machine.reg
grep -qx '"Install_Dir"="'"$prefix"'/share/velmora"' "$hive" || fail "machine hive: $(cat "$hive" 2>&1)"

out=$(desktop-file-validate "$root/share/applications/velmora.desktop" 2>&1) || fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate says: $out"
grep -q '^Exec=velmora %F$' "$root/share/applications/velmora.desktop" || fail "desktop entry: Exec"
out=$(appstreamcli validate --no-net "$root/share/metainfo/io.velmora.Viewer.metainfo.xml" 2>&1) || fail "appstreamcli: $out"
for page in velmora velmora-cli; do
  warnings=$(MANWIDTH=80 man --warnings -l "$root/share/man/man1/$page.1.gz" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man $page: $warnings"
  MANWIDTH=80 man -l "$root/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "EXIT STATUS\|SYNOPSIS" || fail "man $page renders nothing"
done

# The installed programs run from the tree: the command line finds the metafile module in
# lib/velmora, and the viewer starts (and is still running when stopped).
version=$("$root/bin/velmora-cli" --version) || fail "installed velmora-cli --version"
grep -q "^velmora-cli [0-9]" <<<"$version" || fail "version line: $version"
"$root/bin/velmora-cli" convert "$build/samples/drawing.wmf" "$dest/drawing.png" 2>/dev/null || fail "installed velmora-cli cannot draw a metafile"
[ -f "$dest/drawing.png" ] || fail "no metafile drawing written"
config=$(mktemp -d)
QT_QPA_PLATFORM=offscreen VELMORA_CONFIG_HOME=$config XDG_RUNTIME_DIR=$config timeout 4 "$root/bin/velmora" "$build/samples" >/dev/null 2>&1
status=$?
rm -rf "$config"
[ "$status" = 124 ] || fail "installed velmora ended with status $status instead of running"

# Uninstalling removes every file the install wrote, and our own folders with them.
DESTDIR=$dest cmake -DMANIFEST="$manifest" -P "$source/scripts/uninstall.cmake" > /dev/null || fail "uninstall"
for file in "${expected[@]}"; do [ ! -e "$root/$file" ] || fail "left after uninstall: $file"; done
[ ! -e "$hive" ] || fail "left after uninstall: the machine hive"
[ ! -e "$root/lib/velmora" ] || fail "left after uninstall: lib/velmora"

if [ "$failures" -ne 0 ]; then echo "$failures failure(s)"; exit 1; fi
echo "install tree checked"
