#!/usr/bin/env bash
# Peak memory (maximum resident set, from GNU time) of the built game:
#   headless: twenty autoplayed battles, --seed 1;
#   window:   the window under a private Xvfb with the autoplayer on, closed after SECONDS.
# Usage: scripts/peak-memory.sh path/to/broadside [SECONDS]   (SECONDS defaults to 10)
# It builds nothing. Exit status 1 when a figure is over its target (64 MB headless, 256 MB in
# the window), 2 when something could not be measured.
set -euo pipefail

if [ $# -lt 1 ] || [ ! -x "$1" ]; then
  echo "usage: $0 path/to/broadside [SECONDS]" >&2
  exit 2
fi
game=$(realpath "$1")
seconds=${2:-10}
headless_limit_kb=$((64 * 1024))
window_limit_kb=$((256 * 1024))

# GNU time, not the shell's keyword: only it reports the maximum resident set.
if [ ! -x /usr/bin/time ]; then
  echo "peak-memory: installing the Debian package time" >&2
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends time >/dev/null
fi

work=$(mktemp -d)
xvfb_pid=
game_pid=
# shellcheck disable=SC2317  # called by the trap
cleanup() {
  if [ -n "$game_pid" ]; then kill "$game_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

max_rss_kb() {
  sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$1"
}

status=0
report() {  # name kilobytes limit
  local verdict="within"
  if [ "$2" -gt "$3" ]; then
    verdict="OVER"
    status=1
  fi
  printf '%-9s peak RSS %6.1f MB (%d kB), %s the %d MB target\n' "$1" \
    "$(echo "$2 / 1024" | bc -l)" "$2" "$verdict" $(($3 / 1024))
}

# --- headless ---
if ! /usr/bin/time -v -o "$work/headless.time" "$game" --headless --autoplay --battles 20 \
  --seed 1 --data-dir "$work/headless-data" >"$work/headless.out" 2>"$work/headless.err"; then
  echo "peak-memory: the headless run failed:" >&2
  cat "$work/headless.err" >&2
  exit 2
fi
headless_kb=$(max_rss_kb "$work/headless.time")
report headless "$headless_kb" "$headless_limit_kb"
grep '^summary:' "$work/headless.out" || true

# --- window ---
command -v Xvfb >/dev/null || { echo "peak-memory: no Xvfb (scripts/install-deps.sh)" >&2; exit 2; }
# Xvfb picks a free display and writes its number to fd 3.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 800x1100x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
exec 3>&-
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.1
done
display=$(tr -d '\n' <"$work/display")
if [ -z "$display" ]; then
  echo "peak-memory: Xvfb did not start:" >&2
  cat "$work/xvfb.log" >&2
  exit 2
fi

DISPLAY=":$display" /usr/bin/time -v -o "$work/window.time" "$game" --autoplay \
  --data-dir "$work/window-data" >"$work/window.out" 2>"$work/window.err" &
time_pid=$!
sleep 0.5
game_pid=$(pgrep -P "$time_pid" || true)
sleep "$seconds"
# Closed as a desktop would on log-out; the game ends its frame loop and exits.
if [ -n "$game_pid" ]; then kill -TERM "$game_pid" 2>/dev/null || true; fi
wait "$time_pid" || true
game_pid=
if grep -q "cannot open the game window" "$work/window.err"; then
  echo "peak-memory: no window could be opened:" >&2
  cat "$work/window.err" >&2
  exit 2
fi
window_kb=$(max_rss_kb "$work/window.time")
if [ -z "$window_kb" ]; then
  echo "peak-memory: the window run left no figure" >&2
  exit 2
fi
report window "$window_kb" "$window_limit_kb"
exit "$status"
