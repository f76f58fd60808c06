#!/usr/bin/env bash
# Installs, as root, every Debian package KOV Trellan needs to build, test and run.
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git
  libwxgtk3.2-dev
  libgl-dev libglu1-mesa-dev libglew-dev freeglut3-dev libx11-dev
  libopencv-dev libmagick++-dev opencv-doc
  liblapack-dev libblas-dev libgsl-dev libcminpack-dev
  libxml2-dev zlib1g-dev uuid-dev
  xvfb xauth libgl1-mesa-dri
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang-14 libclang-rt-14-dev
  libcoin-dev view3dscene
  gnuplot-nox
  openbox
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages (${missing[*]}); run this script as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
