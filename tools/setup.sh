#!/usr/bin/env bash
# Installs every Debian package Plotmill needs to build, run and test.
# Quiet when everything is already there; apt-get runs only for what is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config ccache clang-format
  # raster codecs
  libtiff-dev libpng-dev libjpeg-dev libgif-dev zlib1g-dev
  # text
  libfreetype-dev libfontconfig-dev fonts-liberation2 fonts-dejavu-core
  # PDF output
  imagemagick libqpdf-dev
  # tests and independent readers
  libgtest-dev libgmock-dev xvfb xauth netpbm libtiff-tools poppler-utils
  # independent oracles (tests and benchmarks only)
  python3-ezdxf python3-matplotlib python3-pil libcairo2-dev hp2xx
  # locale sources for the locale tests (localedef)
  locales
  # fallback stroke fonts are generated from this public-domain font
  hershey-fonts-data
  # speed and robustness
  libbenchmark-dev clang libclang-rt-14-dev hyperfine
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
