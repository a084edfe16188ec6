#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing the installer need; does nothing when
# they are all present. With "linux", only what building and running the Linux program needs.
# Otherwise also the Windows toolchains, the test tools and 32-bit Wine, and qemu registered for
# 32-bit x86 programs, since these kernels cannot execute 32-bit code themselves.
# usage: install-deps.sh [linux]
set -euo pipefail

linux_packages=(
  cmake ninja-build g++ pkg-config
  libx11-dev libxext-dev libxft-dev libxrandr-dev libxinerama-dev libfontconfig-dev fonts-wine
  zlib1g-dev libpng-dev
  # the accessibility module, which brings GLib
  libatk1.0-dev libatk-bridge2.0-dev
  # the header of libdbus, which asks the session bus whether accessibility is on
  libdbus-1-dev
  # the build tree's tests and benchmarks, which its configuration requires
  libgtest-dev libgmock-dev libbenchmark-dev
  # the private display of tools/run.sh when there is no $DISPLAY
  xvfb xdotool imagemagick x11-utils x11-xserver-utils
)
test_packages=(
  # the two Windows cross toolchains
  g++-mingw-w64-i686 g++-mingw-w64-x86-64 binutils-mingw-w64-i686 binutils-mingw-w64-x86-64
  # tests
  xclip inotify-tools unzip openbox
  # a screen reader on a private accessibility bus
  python3-pyatspi at-spi2-core dbus-daemon libglib2.0-bin
  libxml2-utils osslsigncode locales
  wine wine64 wine32:i386 qemu-user-static
  clang libclang-rt-14-dev valgrind
  # lint
  clang-format shellcheck
)

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)

packages=("${linux_packages[@]}")
if [[ ${1:-} != linux ]]; then
  packages+=("${test_packages[@]}")
  # wine32 comes from the i386 architecture.
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "Adding the i386 architecture to dpkg, for 32-bit Wine."
    "${sudo[@]}" dpkg --add-architecture i386
  fi
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ $status == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends \
    "${missing[@]}"
  # fonts-wine puts Tahoma and Marlett outside fontconfig's folders; the program reads the two
  # files itself, and adds the folder to the system's configuration only where one is missing, for
  # which a system cache of it spares each user's first start from writing one.
  "${sudo[@]}" fc-cache /usr/share/wine/fonts
fi

[[ ${1:-} != linux ]] || exit 0
bash "$(dirname "$0")/enable-i386-programs.sh" || true
