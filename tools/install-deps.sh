#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing the installer need; does nothing when
# they are all present.
set -euo pipefail

packages=(
  # build: native and the two Windows cross toolchains
  cmake ninja-build g++ pkg-config
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  libx11-dev libxext-dev libxft-dev libxrandr-dev libxinerama-dev libfontconfig-dev fonts-wine
  zlib1g-dev libz-mingw-w64-dev libpng-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xdotool imagemagick xclip x11-xserver-utils x11-utils inotify-tools unzip openbox
  libxml2-utils osslsigncode locales
  wine wine64
  clang libclang-rt-14-dev valgrind
  # lint
  clang-format shellcheck
)

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
# fonts-wine puts Tahoma and Marlett outside fontconfig's folders; the program adds that folder
# itself, and a system cache of it spares each user's first start from writing one.
"${sudo[@]}" fc-cache /usr/share/wine/fonts
