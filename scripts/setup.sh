#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Quorvane.
set -euo pipefail
need=()
for pkg in cmake g++ ninja-build libgtest-dev libgmock-dev libbenchmark-dev \
           libsqlite3-dev clang libclang-rt-14-dev clang-format tmux strace \
           groff-base man-db pkg-config chromium nodejs; do
  dpkg -s "$pkg" >/dev/null 2>&1 || need+=("$pkg")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${need[@]}"
fi
