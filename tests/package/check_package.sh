#!/usr/bin/env bash
# Builds the Debian package from the build tree and checks what is in it: the
# program, the menu entry, the AppStream file, the icons, the dependencies, and
# that the packaged program starts and keeps its records in the user's folder.
#   check_package.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$build"
cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/kestrova_*.deb)
echo "package: $(basename "$deb") ($(du -k "$deb" | cut -f1) KiB)"

dpkg-deb -c "$deb" | awk '{print $NF}' >"$work/files"
for f in ./usr/bin/kestrova ./usr/share/applications/kestrova.desktop \
         ./usr/share/metainfo/example.brindlemoor.kestrova.metainfo.xml \
         ./usr/share/kestrova/assets/icon.ico; do
  grep -qx "$f" "$work/files" || { echo "missing from the package: $f"; exit 1; }
done
for size in 16 24 32 48 64 128 256; do
  grep -qx "./usr/share/icons/hicolor/${size}x${size}/apps/kestrova.png" "$work/files" \
    || { echo "missing icon: ${size}x${size}"; exit 1; }
done

depends=$(dpkg-deb -f "$deb" Depends)
echo "depends: $depends"
for d in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins qt6-translations-l10n fonts-noto-cjk \
         fonts-noto-color-emoji fonts-morisawa-bizud-gothic qt6-image-formats-plugins; do
  grep -q "$d" <<<"$depends" || { echo "missing dependency: $d"; exit 1; }
done

grep -q mecab-ipadic-utf8 <<<"$(dpkg-deb -f "$deb" Recommends)" || { echo "mecab-ipadic-utf8 not recommended"; exit 1; }

dpkg-deb -x "$deb" "$work/root"
desktop-file-validate "$work/root/usr/share/applications/kestrova.desktop"
appstreamcli validate --no-net --explain "$work/root/usr/share/metainfo/example.brindlemoor.kestrova.metainfo.xml"

prog="$work/root/usr/bin/kestrova"
"$prog" --version | grep -qx "Kestrova [0-9.]*" || { echo "--version printed something else"; exit 1; }
"$prog" --help | grep -q -- "--data-dir" || { echo "--help does not name --data-dir"; exit 1; }
if "$prog" --no-such-option 2>/dev/null; then echo "an unknown option was accepted"; exit 1; fi

# Started as its menu entry starts it: the records go to the user's own folder and
# nothing is written beside the installed program. It runs until it is stopped.
home="$work/home"
mkdir -p "$home"
status=0
HOME="$home" XDG_DATA_HOME="$home/.local/share" QT_QPA_PLATFORM=offscreen XDG_RUNTIME_DIR="$work" \
  timeout 5 "$prog" >/dev/null 2>&1 || status=$?
[ "$status" -eq 124 ] || { echo "the program ended by itself (status $status)"; exit 1; }
[ -d "$home/.local/share/Kestrova/data" ] || { echo "no data folder in the user's folder"; exit 1; }
[ ! -e "$work/root/usr/bin/data" ] || { echo "a data folder was made beside the installed program"; exit 1; }
echo "package checks passed"
