#!/usr/bin/env bash
# Installs what the browser build needs, and nothing that is already there:
# - Debian packages: emscripten (the compiler), nodejs and npm, chromium (the browser tests);
# - SDL2 and Bullet compiled for the web from Debian's own source packages, once, into
#   build/web-deps/prefix (emscripten's ports download at build time, which fails here);
# - puppeteer-core from npm, pinned by web/package.json, into web/node_modules (it drives the
#   system's chromium; it downloads no browser of its own).
# The source packages come through a private apt configuration under build/web-deps/apt that adds
# deb-src lines for the mirrors this machine already uses; nothing in /etc is changed.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
deps="${WEB_DEPS_DIR:-$root/build/web-deps}"
prefix="$deps/prefix"
jobs="${JOBS:-4}"

# fonttools: the page downloads only the glyphs the game bakes (pyftsubset).
packages=(emscripten nodejs npm chromium dpkg-dev cmake make python3 fonttools)
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
# A machine that has node and npm from elsewhere needs no Debian nodejs.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs/}")
  missing=("${missing[@]/npm/}")
fi
read -r -a missing <<<"${missing[*]:-}"

sudo=()
if [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null 2>&1; then sudo=(sudo); fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "install-web-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# Debian's emcc finds acorn only through NODE_PATH.
export NODE_PATH="${NODE_PATH:-/usr/share/nodejs}"

# deb-src lines for every enabled 'deb' source of the system, one-line or deb822 style.
private_sources() {
  local f
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' /etc/apt/sources.list
  fi
  for f in /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] && sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$f"
  done
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk '
      function flush() {
        if (types ~ /(^| )deb( |$)/ && enabled != "no" && uris != "") {
          n = split(uris, u, " "); m = split(suites, s, " ");
          opt = signed != "" ? "[signed-by=" signed "] " : "";
          for (i = 1; i <= n; i++) for (j = 1; j <= m; j++)
            print "deb-src " opt u[i] " " s[j] " " comps;
        }
        types = uris = suites = comps = signed = enabled = "";
      }
      /^[[:space:]]*#/ { next }
      /^[[:space:]]*$/ { flush(); next }
      {
        key = tolower($1); sub(/:$/, "", key); $1 = ""; sub(/^ +/, "");
        if (key == "types") types = $0; else if (key == "uris") uris = $0;
        else if (key == "suites") suites = $0; else if (key == "components") comps = $0;
        else if (key == "signed-by") signed = $0; else if (key == "enabled") enabled = tolower($0);
      }
      END { flush() }' "$f"
  done
}

# Fetches and unpacks Debian's source package $1 into $deps/src once; prints the folder.
fetch_source() {
  local pkg="$1" apt="$deps/apt" dir
  dir="$(find "$deps/src" -maxdepth 1 -type d -name "$pkg-[0-9]*" 2>/dev/null | head -1)"
  if [ -n "$dir" ]; then echo "$dir"; return; fi
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$deps/src"
  private_sources | sort -u >"$apt/sources.list"
  if [ ! -s "$apt/sources.list" ]; then
    echo "install-web-deps: no Debian mirror found in /etc/apt" >&2
    exit 1
  fi
  local opts=(-o "Dir::Etc::sourcelist=$apt/sources.list" -o "Dir::Etc::sourceparts=-"
    -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
    -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache=" -o "APT::Sandbox::User=root")
  if [ ! -f "$apt/updated" ]; then
    apt-get "${opts[@]}" update -qq >&2
    touch "$apt/updated"
  fi
  (cd "$deps/src" && apt-get "${opts[@]}" source -qq "$pkg" >&2)
  find "$deps/src" -maxdepth 1 -type d -name "$pkg-[0-9]*" | head -1
}

build_sdl2() {
  [ -f "$prefix/lib/libSDL2.a" ] && return
  local src
  src="$(fetch_source libsdl2)"
  echo "install-web-deps: building SDL2 for the web ($(basename "$src"))"
  emcmake cmake -S "$src" -B "$deps/build/sdl2" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF \
    -DSDL_THREADS=OFF >"$deps/sdl2-configure.log" 2>&1 ||
    { tail -30 "$deps/sdl2-configure.log" >&2; exit 1; }
  cmake --build "$deps/build/sdl2" -j "$jobs" >"$deps/sdl2-build.log" 2>&1 ||
    { tail -30 "$deps/sdl2-build.log" >&2; exit 1; }
  cmake --install "$deps/build/sdl2" >/dev/null
}

build_bullet() {
  [ -f "$prefix/lib/libBulletDynamics.a" ] && return
  local src
  src="$(fetch_source bullet)"
  echo "install-web-deps: building Bullet for the web ($(basename "$src"))"
  emcmake cmake -S "$src" -B "$deps/build/bullet" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF -DUSE_DOUBLE_PRECISION=OFF \
    -DBUILD_BULLET2_DEMOS=OFF -DBUILD_CPU_DEMOS=OFF -DBUILD_OPENGL3_DEMOS=OFF -DBUILD_EXTRAS=OFF \
    -DBUILD_UNIT_TESTS=OFF -DBUILD_PYBULLET=OFF -DBUILD_BULLET3=OFF -DUSE_GLUT=OFF \
    -DUSE_GRAPHICAL_BENCHMARK=OFF -DINSTALL_LIBS=ON -DINSTALL_CMAKE_FILES=OFF \
    -DBUILD_ENET=OFF -DBUILD_CLSOCKET=OFF >"$deps/bullet-configure.log" 2>&1 ||
    { tail -30 "$deps/bullet-configure.log" >&2; exit 1; }
  cmake --build "$deps/build/bullet" -j "$jobs" >"$deps/bullet-build.log" 2>&1 ||
    { tail -30 "$deps/bullet-build.log" >&2; exit 1; }
  cmake --install "$deps/build/bullet" >/dev/null
}

build_sdl2
build_bullet

# puppeteer-core at the pinned version; it must not try to fetch a browser.
if [ ! -f "$root/web/node_modules/puppeteer-core/package.json" ]; then
  echo "install-web-deps: installing puppeteer-core from npm"
  (cd "$root/web" && PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error)
fi
