#!/usr/bin/env bash
# Installs every Debian package the builds and tests need. Does nothing when all are present.
set -euo pipefail
packages=(
  cmake ninja-build g++ python3 pkg-config
  googletest libssl-dev nlohmann-json3-dev libfmt-dev libboost-dev unicode-data
  g++-mingw-w64-x86-64-posix wine64
  clang-19 libclang-rt-19-dev
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
