#!/bin/sh
# make-clip.sh [BINARY] [OUT.webp] [SEED]: a short animated clip of one battle for the README.
# The built-in player plays a first battle headless and its input is recorded; the recording is
# replayed one frame at a time with a `shot` every few frames (the same run, drawn by the
# offscreen renderer), and ffmpeg (Debian's `ffmpeg` package) encodes the pictures as an
# animated WebP. MAKE_CLIP_KEEP=DIR keeps the pictures there.
set -eu
bin=${1:-build/release/broadside}
out=${2:-docs/clip-battle.webp}
seed=${3:-7}
step=4      # a picture every 4th frame of 1/60 s: 15 pictures a second
size=270x480
limit=1200  # at most 20 s of play

if ! command -v ffmpeg >/dev/null; then
  # The encoder is Debian's; installed as the build's other packages are (as root, or by sudo).
  echo "make-clip: installing ffmpeg" >&2
  as_root=""; [ "$(id -u)" -eq 0 ] || as_root="sudo"
  $as_root apt-get install -y --no-install-recommends ffmpeg >/dev/null ||
    { echo "make-clip: needs ffmpeg (apt-get install ffmpeg)" >&2; exit 1; }
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir "$tmp/first" "$tmp/replay" "$tmp/shots"

"$bin" --headless --autoplay --battles 1 --seed "$seed" --data-dir "$tmp/first" \
  --record "$tmp/run.txt" >/dev/null

# Each `frames N [DT]` becomes N single frames, with a shot after every step-th frame of the run.
awk -v step="$step" -v limit="$limit" -v dir="$tmp/shots" '
  $1 == "frames" {
    for (i = 0; i < $2 && n < limit; ++i) {
      print ($3 == "" ? "frames 1" : "frames 1 " $3)
      if (++n % step == 0) printf "shot %s/%04d.png\n", dir, n / step
    }
    if (n >= limit) exit
    next
  }
  $1 == "quit" { next }
  { print }
  END { print "quit" }
' "$tmp/run.txt" > "$tmp/clip.txt"

"$bin" --headless --script "$tmp/clip.txt" --size "$size" --data-dir "$tmp/replay" >/dev/null

ffmpeg -loglevel error -y -framerate $((60 / step)) -pattern_type glob -i "$tmp/shots/*.png" \
  -c:v libwebp_anim -lossless 0 -quality 70 -loop 0 "$out"
if [ -n "${MAKE_CLIP_KEEP:-}" ]; then cp "$tmp"/shots/*.png "$MAKE_CLIP_KEEP"/; fi
echo "make-clip: $(ls "$tmp/shots" | wc -l) pictures, $(wc -c < "$out") bytes in $out"
