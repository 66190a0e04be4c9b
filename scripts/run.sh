#!/usr/bin/env bash
# Installs what is missing, builds and starts Kestrova.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: start Kestrova from a desktop session (build/kestrova)." >&2
  exit 1
fi
exec ./build/kestrova
