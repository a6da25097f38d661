#!/bin/sh
# cmake --install into a scratch prefix: the binary, the freedesktop entry
# that starts it from the application menu, and the icon the entry names,
# a 64 x 64 PNG of the icon resource (black border, white sky, black set).
#   install_test.sh <build dir> <scratch dir>
set -eu
build="$1"; root="$2"
rm -rf "$root"
cmake --install "$build" --prefix "$root" >/dev/null

fail() { echo "install: $*"; exit 1; }
[ -x "$root/bin/korvidax" ] || fail "no executable bin/korvidax"
desktop="$root/share/applications/korvidax.desktop"
[ -f "$desktop" ] || fail "no share/applications/korvidax.desktop"
grep -qx '\[Desktop Entry\]' "$desktop" || fail "entry has no [Desktop Entry] group"
grep -qx 'Type=Application' "$desktop" || fail "entry is not an application"
grep -qx 'Exec=korvidax' "$desktop" || fail "entry does not start korvidax"
grep -qx 'Icon=korvidax' "$desktop" || fail "entry does not name the icon"
if command -v desktop-file-validate >/dev/null 2>&1; then desktop-file-validate "$desktop"; fi

png="$root/share/icons/hicolor/64x64/apps/korvidax.png"
[ -f "$png" ] || fail "no icon at share/icons/hicolor/64x64/apps/korvidax.png"
[ "$(identify -format '%m %w %h' "$png")" = "PNG 64 64" ] || fail "icon is not a 64 x 64 PNG"
pel() { convert "$png" -format "%[pixel:p{$1,$2}]" info:; }
# The border (two pels wide), the sky above the set, and the main cardioid.
for xy in "0 0" "1 1" "63 63" "62 1"; do
    case "$(pel $xy)" in srgba\(0,0,0,1\)|srgb\(0,0,0\)|black) ;; *) fail "border pel $xy is $(pel $xy)";; esac
done
case "$(pel 32 5)" in srgba\(255,255,255,1\)|srgb\(255,255,255\)|white) ;; *) fail "sky pel is $(pel 32 5)";; esac
case "$(pel 44 32)" in srgba\(0,0,0,1\)|srgb\(0,0,0\)|black) ;; *) fail "cardioid pel is $(pel 44 32)";; esac
echo "installed: bin/korvidax, korvidax.desktop, 64x64 korvidax.png"
