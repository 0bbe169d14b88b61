#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [SECONDS]    (default 60 per target)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
bash scripts/install-deps.sh
if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: installing clang"
  if [ "$(id -u)" -eq 0 ]; then sudo=(); else sudo=(sudo); fi
  "${sudo[@]}" apt-get install -y -qq clang >/dev/null
fi
out=build/fuzz
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -Isrc -DGLM_FORCE_XYZW_ONLY
       -DGLM_ENABLE_EXPERIMENTAL)
# The loader lives with the game's state, so the target links the game and the engine.
clang++ "${flags[@]}" $(pkg-config --cflags bullet) fuzz/save_loader_fuzz.cpp src/core/*.cpp \
  src/level/*.cpp src/actors/*.cpp src/control/*.cpp src/shop/*.cpp src/platform/*.cpp \
  -o "$out/save_loader_fuzz" $(pkg-config --libs bullet)
clang++ "${flags[@]}" fuzz/script_parser_fuzz.cpp src/app/script.cpp src/platform/clock.cpp \
  -o "$out/script_parser_fuzz"
status=0
for target in save_loader_fuzz script_parser_fuzz; do
  mkdir -p "$out/corpus-$target"
  # Seeds kept in the repository (valid inputs and edge values) start the search; what the
  # fuzzer finds goes to the first directory, under build/.
  seeds=()
  if [ -d "fuzz/corpus/$target" ]; then seeds=("fuzz/corpus/$target"); fi
  echo "fuzz: $target for ${seconds}s"
  # A crash or a sanitizer report ends the fuzzer with a failure status: so does the script.
  if ! "$out/$target" -max_total_time="$seconds" -print_final_stats=1 "$out/corpus-$target" \
    "${seeds[@]}" >"$out/$target.log" 2>&1; then
    echo "fuzz: $target found a fault (the input is saved in the working directory):"
    status=1
  fi
  grep -E 'stat::number_of_executed_units|Done|ERROR|SUMMARY' "$out/$target.log" || true
done
exit "$status"
