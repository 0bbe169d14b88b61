#!/bin/sh
# Measures the balance: the autoplayer plays from a first start at several skills and seeds,
# and the win rate (won/played, and the mean battle length) is printed per band of ten levels.
#   scripts/balance.sh BINARY [SEEDS] [BATTLES] [SKILLS]
# e.g. scripts/balance.sh build/release/broadside 8 60 "1 0.8 0.5 0"
# Runs JOBS at a time (default: one per core). Duels by boarders and taps: scripts/duel-curve.sh.
set -eu
binary=${1:?usage: scripts/balance.sh BINARY [SEEDS] [BATTLES] [SKILLS]}
seeds=${2:-6}
battles=${3:-50}
skills=${4:-"1 0.8 0.5 0"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

jobs=""
for skill in $skills; do
  seed=1
  while [ "$seed" -le "$seeds" ]; do
    jobs="$jobs $skill:$seed"
    seed=$((seed + 1))
  done
done
# One run per skill and seed, a few at a time.
printf '%s\n' $jobs | xargs -P "${JOBS:-$(nproc)}" -I{} sh -c '
  skill=${1%%:*}; seed=${1##*:}
  "$2" --headless --autoplay --battles "$3" --skill "$skill" --seed "$seed" \
    --data-dir "$4/data-$skill-$seed" >"$4/out-$skill-$seed.txt" 2>/dev/null' _ {} "$binary" "$battles" "$work"

for skill in $skills; do
  cat "$work"/out-"$skill"-*.txt | awk -v skill="$skill" '
    /^battle / {
      level = $4 + 0
      band = int((level - 1) / 10)
      played[band]++
      if ($0 ~ /, won,/) won[band]++
      if (band > top) top = band
      if (match($0, /[0-9.]+ s,/)) seconds[band] += substr($0, RSTART, RLENGTH - 3)
    }
    END {
      printf "skill %s:", skill
      for (b = 0; b <= top; b++)
        if (played[b])
          printf "  %d-%d %d/%d (%.0f s)", b * 10 + 1, b * 10 + 10, won[b], played[b],
                 seconds[b] / played[b]
      printf "\n"
    }'
done
