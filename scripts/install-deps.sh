#!/usr/bin/env bash
# Installs the Debian packages tarnwick needs to build and test, when they are missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git clang-format
  libfmt-dev nlohmann-json3-dev libtomlplusplus-dev libpcre2-dev libre2-dev nettle-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev ripgrep hyperfine jq
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if ((${#missing[@]} > 0)); then
  echo "installing: ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
fi
