#!/bin/sh
# Measures sword duels by the number of boarders and the player's taps a second.
#   scripts/duel-curve.sh BINARY [SEEDS] [TAPS] [CREWS]
# e.g. scripts/duel-curve.sh build/release/broadside 40 "0 2 4 8" "2 4"
# Each run starts a level-3 battle (one coast boat of 17 to 24 soldiers, on the ship, no crew)
# and lets the autoplayer fire 0, 2, 3 or 4 aimed shots at the boat on its way in (so that
# from 1 to 24 land at once, never joined by a second boat), then tap at each rate until the
# duel is decided. The same seed and shots land the same boarders at every rate. A second table
# gives a full coast boat (no shots) against the captain with sword crew bought. Runs JOBS
# (default 4) at a time.
set -eu
binary=${1:?usage: scripts/duel-curve.sh BINARY [SEEDS] [TAPS] [CREWS]}
seeds=${2:-25}
taps=${3:-"0 2 4 8"}
crews=${4:-"2 4"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

runs=""
for rate in $taps; do
  seed=1
  while [ "$seed" -le "$seeds" ]; do
    for shots in 0 2 3 4; do runs="$runs $rate:$seed:$shots:0"; done
    for crew in $crews; do runs="$runs $rate:$seed:0:$crew"; done
    seed=$((seed + 1))
  done
done
printf '%s\n' $runs | xargs -P "${JOBS:-4}" -I{} sh -c '
  r=$1; rate=${r%%:*}; r=${r#*:}; seed=${r%%:*}; r=${r#*:}; shots=${r%%:*}; crew=${r#*:}
  dir="$3/data-$rate-$seed-$shots-$crew"
  mkdir -p "$dir"
  printf "{\"currentLevel\":3,\"currentShipInd\":1,\"totalMoney\":0,\"maxHp\":10,\"swordCrewCount\":%s,\"cannonCrewCount\":0,\"cannonCrewPos\":[],\"shopClicked\":true,\"noAdsEnabled\":false,\"showRateUs\":true}" \
    "$crew" >"$dir/saveData"
  "$2" --headless --autoplay --battles 1 --seed "$seed" --shots "$shots" --taps "$rate" \
    --data-dir "$dir" 2>/dev/null | sed -n "s/^duel 1: /$rate $crew /p" >"$3/out-$rate-$seed-$shots-$crew.txt"
' _ {} "$binary" "$work"

# Lines: RATE CREW level 3, boarders N, in all N, sword crew C, hp 10, won|lost, ...
cat "$work"/out-*.txt | awk -v taps="$taps" -v crews="$crews" '
  {
    rate = $1; crew = $2; n = $6 + 0; won = ($0 ~ /, won,/)
    if (crew == 0) { band = int((n - 1) / 4); key = band SUBSEP rate }
    else { band = "crew" crew; key = band SUBSEP rate }
    played[key]++; wins[key] += won
  }
  END {
    nt = split(taps, t, " ")
    printf "%-24s", "boarders \\ taps a second"
    for (i = 1; i <= nt; i++) printf "%10s", t[i]
    printf "\n"
    for (b = 0; b < 6; b++) {
      printf "%-24s", sprintf("%d-%d", b * 4 + 1, b * 4 + 4)
      for (i = 1; i <= nt; i++) cell(b, t[i])
      printf "\n"
    }
    nc = split(crews, c, " ")
    for (j = 1; j <= nc; j++) {
      printf "%-24s", sprintf("17-24, %d sword crew", c[j])
      for (i = 1; i <= nt; i++) cell("crew" c[j], t[i])
      printf "\n"
    }
  }
  function cell(band, rate,   k) {
    k = band SUBSEP rate
    if (played[k]) printf "%10s", wins[k] "/" played[k]
    else printf "%10s", "-"
  }'
