#!/bin/bash
# What `cmake --install` puts under a prefix:
#   install_check.sh CMAKE BUILD_DIR SAMPLES_DIR WITH_SDL(0|1)
# Installs the build into a fresh folder and checks the programs (they run from
# there), the desktop entry, the icon and the MIME type of 3DS files.
set -u

cmake=${1:?usage: install_check.sh CMAKE BUILD_DIR SAMPLES_DIR WITH_SDL}
build=${2:?}
samples=${3:?}
with_sdl=${4:?}

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() { echo "install_check: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; fail "install failed"; }
rm -f "$prefix.log"

headless="$prefix/bin/quenmara-headless"
[ -x "$headless" ] || fail "no $headless"
printf 'frames 2\nstats\n' | "$headless" --display 640x480 --script - "$samples/tetrahedron.asc" >"$prefix/out" 2>&1 ||
    fail "the installed quenmara-headless failed: $(cat "$prefix/out")"
grep -q '^frame 2 model 17 object 0 vertices 4 faces 4 edges 6$' "$prefix/out" ||
    fail "unexpected output of the installed quenmara-headless: $(cat "$prefix/out")"

if [ "$with_sdl" = 1 ]; then
    [ -x "$prefix/bin/quenmara" ] || fail "no $prefix/bin/quenmara"
    "$prefix/bin/quenmara" --version | grep -q '^quenmara [0-9]' || fail "the installed quenmara has no --version"

    desktop="$prefix/share/applications/quenmara.desktop"
    [ -f "$desktop" ] || fail "no $desktop"
    for line in '[Desktop Entry]' 'Type=Application' 'Name=Quenmara' 'Exec=quenmara %f' 'Icon=quenmara' \
                'MimeType=model/x-3ds;model/obj;model/stl;model/gltf+json;model/gltf-binary;model/vnd.collada+xml;model/3mf;' 'StartupWMClass=Vodrel'; do
        grep -qxF "$line" "$desktop" || fail "$desktop lacks the line $line"
    done
    if command -v desktop-file-validate >/dev/null; then
        desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
    fi

    icon="$prefix/share/icons/hicolor/scalable/apps/quenmara.svg"
    [ -f "$icon" ] || fail "no $icon"
    grep -q '<svg' "$icon" || fail "$icon is not an SVG file"

    mime="$prefix/share/mime/packages/quenmara.xml"
    [ -f "$mime" ] || fail "no $mime"
    grep -q 'type="model/x-3ds"' "$mime" || fail "$mime does not define model/x-3ds"
    if command -v xmllint >/dev/null; then
        xmllint --noout "$icon" "$mime" || fail "malformed XML in the icon or the MIME type"
    fi
fi
echo "install_check: programs, desktop entry, icon and MIME type installed under the prefix"
