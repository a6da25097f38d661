#!/bin/sh
# The Debian package as CPack makes it from the build: its name and control
# fields (the run-time dependencies computed), its files unpacked into a
# scratch root (the stripped binary that runs from there with no display,
# the manual page, the desktop entry, the icon, the copyright and
# changelog), and lintian's verdict: no errors.
#   package_test.sh <build dir> <scratch dir> <version>
set -eu
build="$1"; scratch="$2"; version="$3"
rm -rf "$scratch"
mkdir -p "$scratch/out"
fail() { echo "package: $*"; exit 1; }

cpack -G DEB --config "$build/CPackConfig.cmake" -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
    { cat "$scratch/cpack.log"; fail "cpack failed"; }
arch="$(dpkg --print-architecture)"
deb="$scratch/out/korvidax_${version}_${arch}.deb"
[ -f "$deb" ] || fail "no $(basename "$deb") (made: $(ls "$scratch/out"))"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = korvidax ] || fail "Package is $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version is $(field Version)"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is $(field Architecture)"
[ "$(field Section)" = graphics ] || fail "Section is $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends="$(field Depends)"
for lib in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6; do
    echo "$depends" | grep -q "\b$lib\b" || fail "Depends lacks $lib: $depends"
done

# Exactly these files, nothing else.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$scratch/files"
cat >"$scratch/want" <<LIST
./usr/bin/korvidax
./usr/share/applications/korvidax.desktop
./usr/share/doc/korvidax/changelog.gz
./usr/share/doc/korvidax/copyright
./usr/share/icons/hicolor/64x64/apps/korvidax.png
./usr/share/man/man1/korvidax.1.gz
LIST
diff -u "$scratch/want" "$scratch/files" || fail "the package holds other files than these"

root="$scratch/root"
dpkg -x "$deb" "$root"
bin="$root/usr/bin/korvidax"
[ -x "$bin" ] || fail "usr/bin/korvidax is not executable"
readelf -S "$bin" | grep -q '\.debug_info' && fail "usr/bin/korvidax is not stripped"
[ "$("$bin" --version)" = "korvidax $version" ] || fail "--version says $("$bin" --version)"
env -u DISPLAY "$bin" --render "$scratch/picture.png" --size 64x48 || fail "--render from the package failed"
[ "$(identify -format '%m %w %h' "$scratch/picture.png")" = "PNG 64 48" ] || fail "--render wrote no 64 x 48 PNG"

man="$root/usr/share/man/man1/korvidax.1.gz"
gzip -t "$man" || fail "the manual page is not gzip"
gzip -dc "$man" | grep -q '^\.TH KORVIDAX 1 ' || fail "the manual page has no .TH KORVIDAX 1"
text="$(gzip -dc "$man" | MANWIDTH=80 man -l - 2>"$scratch/man.err")"
[ ! -s "$scratch/man.err" ] || { cat "$scratch/man.err"; fail "man warns about the page"; }
for word in --view --iterations --colors --render --size --threads --help --version \
            "MOUSE AND KEYS" "EXIT STATUS" "Ctrl+S" "Alt+Left" "Home" "wheel"; do
    echo "$text" | grep -q -- "$word" || fail "the manual page does not mention $word"
done

desktop="$root/usr/share/applications/korvidax.desktop"
grep -qx 'Exec=korvidax' "$desktop" || fail "the desktop entry does not start korvidax"
grep -qx 'Icon=korvidax' "$desktop" || fail "the desktop entry does not name the icon"
png="$root/usr/share/icons/hicolor/64x64/apps/korvidax.png"
[ "$(identify -format '%m %w %h' "$png")" = "PNG 64 64" ] || fail "the icon is not a 64 x 64 PNG"
grep -q 'Copyright' "$root/usr/share/doc/korvidax/copyright" || fail "no copyright notice"
gzip -dc "$root/usr/share/doc/korvidax/changelog.gz" | head -1 | grep -q "^korvidax ($version)" ||
    fail "the changelog's first entry is not version $version"

# lintian's own run as root says it is not recommended; the checks are the same.
lintian --fail-on error "$deb" >"$scratch/lintian.log" 2>&1 || { cat "$scratch/lintian.log"; fail "lintian reports errors"; }
echo "packaged: $(basename "$deb"), $(wc -l <"$scratch/files") files, lintian without errors"
