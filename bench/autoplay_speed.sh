#!/bin/sh
# Headless autoplay speed by band of levels: for each starting level the autoplayer plays
# BATTLES battles from a save at that level (the ship, no money, no crews), RUNS times, and the
# "x real time" of each run is printed with the median of the runs.
#   bench/autoplay_speed.sh BINARY [BATTLES] [RUNS] [LEVELS]
# e.g. bench/autoplay_speed.sh build/release/broadside 40 5 "1 62 400"
set -eu
binary=${1:?usage: bench/autoplay_speed.sh BINARY [BATTLES] [RUNS] [LEVELS]}
battles=${2:-40}
runs=${3:-5}
levels=${4:-"1 62 400"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for level in $levels; do
  speeds=""
  run=1
  while [ "$run" -le "$runs" ]; do
    dir="$work/data-$level-$run"
    mkdir -p "$dir"
    # Level 1 starts from nothing (a first start); a later level from a save there.
    if [ "$level" -gt 1 ]; then
      printf '{"currentLevel":%d,"currentShipInd":1,"totalMoney":0,"maxHp":10,%s}' "$level" \
        '"swordCrewCount":0,"cannonCrewCount":0,"cannonCrewPos":[],"shopClicked":true,"noAdsEnabled":false,"showRateUs":true' \
        >"$dir/saveData"
    fi
    speed=$("$binary" --headless --autoplay --battles "$battles" --seed "$run" --data-dir "$dir" \
      --now 2026-01-01T12:00:00 2>&1 >/dev/null | sed -n 's/.*(\([0-9]*\) x real time).*/\1/p')
    if [ -e "$dir/saveData.damaged" ]; then
      echo "the save at level $level was not taken" >&2
      exit 1
    fi
    speeds="$speeds $speed"
    run=$((run + 1))
  done
  median=$(printf '%s\n' $speeds | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }')
  echo "level $level, $battles battles:$speeds x real time (median $median)"
done
