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
# Another install may hold the package manager's locks (a second checkout
# setting up at the same time): wait for them, up to ten minutes, rather
# than fail at once. apt-get waits for dpkg's locks itself; the package
# lists' lock, which "update" takes, it does not wait for (apt 2.6), so an
# update refused for that lock is tried again until the wait is over.
LOCK_WAIT=600
APT_WAIT=(-o DPkg::Lock::Timeout=$LOCK_WAIT)
update_lists() {
  local deadline=$((SECONDS + LOCK_WAIT)) out
  while :; do
    if out=$($SUDO env LC_ALL=C apt-get "${APT_WAIT[@]}" update -qq 2>&1); then
      [[ -z $out ]] || printf '%s\n' "$out" >&2
      return 0
    fi
    if [[ $out != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
      printf '%s\n' "$out" >&2
      return 1
    fi
    sleep 2
  done
}
update_lists
$SUDO apt-get "${APT_WAIT[@]}" install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
