#!/usr/bin/env bash
# Installs, only when missing, every Debian package that the build, the tests,
# the fuzzers, the benchmarks and the shell need. Safe to run repeatedly: with
# everything present it is a single dpkg-query.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config ninja-build ccache clang libclang-rt-14-dev
  libgles-dev libgles1 libegl-dev libegl-mesa0 libgl1-mesa-dri
  libsdl2-dev xvfb xauth
  zlib1g-dev libpng-dev libjpeg-dev libgif-dev libmxml-dev liblua5.1-0-dev
  libsqlite3-dev libcairo2-dev librsvg2-dev
  libfreetype-dev libfontconfig-dev fonts-dejavu-core fonts-wqy-microhei
  libssl-dev libgtest-dev libgmock-dev libbenchmark-dev
  libpixman-1-dev libcjson-dev libpugixml-dev libzip-dev
  libgeoclue-2-dev nettle-dev dbus ca-certificates
  libwpewebkit-1.1-dev libwpebackend-fdo-1.0-dev
  libgstreamer1.0-dev libgstreamer-plugins-base1.0-dev gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-libav gstreamer1.0-tools
  libical-dev libnotify-dev xdg-utils zenity xclip xdotool
  zip unzip python3 sqlite3
)

# nginx serves the transfer tests and benchmark, curl is the benchmark's
# peer; only their programs are used (nginx's own service is never started),
# so the programs decide.
if [[ ! -x /usr/sbin/nginx ]]; then PACKAGES+=(nginx-light); fi
if ! command -v curl >/dev/null 2>&1; then PACKAGES+=(curl); fi

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null | grep -qx installed; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} == 0)); then
  exit 0
fi

echo "install-deps: installing ${missing[*]}"
SUDO=""
if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
