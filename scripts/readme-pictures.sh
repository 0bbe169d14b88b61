#!/bin/bash
# Draws the README's pictures into docs/ with the game's own renderer, from the scripts in
# scripts/pictures/ and fixed saves, seeds and clocks, so that the same code draws the same
# pictures:   scripts/readme-pictures.sh [BINARY]   (default build/release/broadside)
set -euo pipefail
cd "$(dirname "$0")/.."
bin=${1:-build/release/broadside}
[ -x "$bin" ] || { echo "readme-pictures: $bin is not built (make build)" >&2; exit 2; }
out="$PWD/docs"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# picture SCRIPT LEVEL VEHICLE SEED: VEHICLE 1 is the ship, 0 the raft; level 0 is a first start,
# with no saved progress.
picture() {
  local dir="$work/$1"
  mkdir -p "$dir"
  [ "$2" = 0 ] || printf '{"currentLevel":%d,"currentShipInd":%d,"totalMoney":0,"maxHp":10,"swordCrewCount":0,"cannonCrewCount":0,"cannonCrewPos":[],"shopClicked":true,"noAdsEnabled":false,"showRateUs":true}' \
    "$2" "$3" >"$dir/saveData"
  sed "s#OUT#$out#g" "scripts/pictures/$1.script" >"$dir/run.script"
  "$bin" --headless --script "$dir/run.script" --data-dir "$dir" --seed "$4" \
    --now 2026-01-01T12:00:00 --size 540x960 --log "$dir/log.txt" >"$dir/out.txt" 2>&1 ||
    { echo "readme-pictures: $1 failed:" >&2; cat "$dir/out.txt" >&2; exit 1; }
  echo "docs/screenshot-$1.png"
}

picture drag-hint 0 0 7
picture aiming 2 0 7
picture coast 3 1 7
picture hit-points 3 0 7
picture shop 4 1 7
picture ship-offer 1 0 5
picture victory 1 1 5
picture callout 1 1 5
picture marker 7 1 7
picture reload 2 1 7
