#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and
# the program need. Idempotent: when everything is present it does nothing.
set -euo pipefail

PACKAGES=(
  # toolchain and test frameworks
  build-essential cmake g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  clang llvm libclang-rt-14-dev
  # GUI
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev libqt6svg6 qt6-qpa-plugins
  # the icon theme the file list takes its file-type icons from
  adwaita-icon-theme
  libgl-dev
  # codec and platform libraries
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libopenjp2-7-dev
  libcurl4-openssl-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev
  libsane-dev libwmf-dev libemf2svg-dev libfftw3-dev
  # formats read through libraries loaded on first use, and their reference tools
  libwebp-dev webp
  libheif-dev libheif-examples
  libjxl-dev libjxl-tools
  librsvg2-bin
  libraw-dev libraw-bin
  # independent tools the tests and benchmarks compare against
  imagemagick libtiff-tools netpbm giflib-tools libjpeg-turbo-progs
  libopenjp2-tools poppler-utils ghostscript qpdf hyperfine xvfb
  libvips-tools pngcheck libimage-exiftool-perl ffmpeg time python3
  # a fixed clock for comparing the outputs of two builds (bench/tools/convert_testdata.sh)
  faketime
  # installing and packaging: the desktop's validators, manual pages, the package tools
  appstream man-db dpkg-dev file lintian
  # desktop-side checks of the file-type associations (xdg-mime, desktop-file-validate)
  xdg-utils desktop-file-utils
  # colour profiles: Little CMS 2 and its tools (the tests compare with jpgicc / tificc)
  liblcms2-dev liblcms2-utils
  # the display's profile is read through libxcb's header (the library is loaded at run time)
  libxcb1-dev
  # scanning tests (libsane1 holds SANE's `test` backend) and the desktop wallpaper
  # through gsettings against a private settings store
  libsane1 libglib2.0-bin gsettings-desktop-schemas
  # Qt's own texts (standard buttons, file and print dialogs) in Russian and Bulgarian
  qt6-translations-l10n
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "install-deps: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
