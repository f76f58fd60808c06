#!/usr/bin/env bash
# Installs, as root, every Debian package KOV Trellan needs to build, test and run.
# Idempotent: apt-get runs only when something is missing.
set -euo pipefail

packages=(
  build-essential cmake pkg-config git lld
  libwxgtk3.2-dev
  libgl-dev libglu1-mesa-dev libglew-dev freeglut3-dev libx11-dev libx11-xcb-dev libxcb1-dev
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

missing_packages() {
  local p
  for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || echo "$p"
  done
}

# Runs an apt-get command; while another apt or dpkg holds a lock it waits and tries again (for
# up to 30 minutes) instead of failing. Any other failure ends the script.
apt_waiting() {
  local log try
  log=$(mktemp)
  for try in $(seq 1 180); do
    if "$@" 2> >(tee "$log" >&2); then
      rm -f "$log"
      return 0
    fi
    grep -q -E 'Could not get lock|Unable to acquire|is another process using it' "$log" || break
    echo "install-deps: apt is busy (try $try); waiting 10 s" >&2
    sleep 10
  done
  rm -f "$log"
  return 1
}

mapfile -t missing < <(missing_packages)
if [ ${#missing[@]} -gt 0 ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "install-deps: missing packages (${missing[*]}); run this script as root" >&2
    exit 1
  fi
  # Two checkouts installing at once: the second waits for the first, then installs what is
  # still missing.
  exec 9>/var/lock/kov-install-deps.lock
  flock 9
  mapfile -t missing < <(missing_packages)
  if [ ${#missing[@]} -gt 0 ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt_waiting apt-get -o DPkg::Lock::Timeout=600 update
    apt_waiting apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
  fi
fi
