#!/usr/bin/env bash
# Builds the game for the browser into build/web/: static files (page, script, wasm, data,
# manifest, icons, service worker) that any static host serves as they are.
# Installs what is missing first. The icons are drawn by the native build's offscreen renderer.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
jobs="${JOBS:-4}"
native="${BUILD_DIR:-build/release}"
web_build="build/web-build"
site="build/web"

bash scripts/install-deps.sh
JOBS="$jobs" bash scripts/install-web-deps.sh
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

# The native program draws the icons.
if [ ! -f "$native/CMakeCache.txt" ]; then
  cmake -S . -B "$native" -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$native" -j "$jobs" --target broadside

if [ ! -f "$web_build/CMakeCache.txt" ]; then
  emcmake cmake -S . -B "$web_build" -DCMAKE_BUILD_TYPE=Release \
    -DBROADSIDE_WERROR="${WERROR:-OFF}" >/dev/null
else
  # A build tree made before keeps its settings, but warnings are errors whenever asked for,
  # so that a local run finds what CI would.
  cmake -B "$web_build" -DBROADSIDE_WERROR="${WERROR:-OFF}" >/dev/null
fi
cmake --build "$web_build" -j "$jobs"

rm -rf "$site.new"
mkdir -p "$site.new"
cp "$web_build"/broadside_web.{js,wasm,data} "$site.new/"
cp web/index.html web/page.js web/manifest.webmanifest "$site.new/"

# Icons: the first level's raft after a second and a half, 576 x 1024, cut square.
icon_dir="$web_build/icon"
rm -rf "$icon_dir"
mkdir -p "$icon_dir/data"
printf 'frames 90\nshot %s/shot.png\n' "$icon_dir" >"$icon_dir/icon.script"
"$native/broadside" --headless --script "$icon_dir/icon.script" --size 576x1024 --seed 1 \
  --now 2024-05-02T18:30:00 --data-dir "$icon_dir/data" >/dev/null
python3 scripts/make-icons.py "$icon_dir/shot.png" "$site.new" 192 512

# The version names the service worker's cache: a hash of everything the page loads.
files=(index.html page.js site.js manifest.webmanifest broadside_web.js broadside_web.wasm
  broadside_web.data icon-192.png icon-512.png)
{
  printf 'window.BROADSIDE_SITE = {files: {'
  printf '"broadside_web.wasm": %d, "broadside_web.data": %d' \
    "$(stat -c %s "$site.new/broadside_web.wasm")" "$(stat -c %s "$site.new/broadside_web.data")"
  printf '}, version: "@VERSION@"};\n'
} >"$site.new/site.js"
version="$(cd "$site.new" && cat "${files[@]}" | sha256sum | cut -c1-12)"
sed -i "s/@VERSION@/$version/" "$site.new/site.js"
list="$(printf '"%s",' "${files[@]}")"
sed -e "s/@VERSION@/$version/" -e "s/@FILES@/[${list%,}]/" web/sw.js >"$site.new/sw.js"

rm -rf "$site"
mv "$site.new" "$site"
echo "build-web: build/web is version $version ($(du -sh "$site" | cut -f1))"
