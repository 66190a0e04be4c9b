#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Kestrova need.
# Only missing packages are installed; through sudo when not root.
set -euo pipefail

PKGS=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-image-formats-plugins qt6-translations-l10n libgl-dev libpango1.0-dev libcairo2-dev
  nlohmann-json3-dev libgtest-dev googletest libsodium-dev libicu-dev
  libmecab-dev mecab-ipadic-utf8
  fonts-noto-cjk fonts-noto-color-emoji fonts-morisawa-bizud-gothic
  xvfb xauth poppler-utils chromium
  dpkg-dev desktop-file-utils appstream
)

missing=()
for p in "${PKGS[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -q
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
