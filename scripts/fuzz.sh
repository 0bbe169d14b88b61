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
# A clang build of its own: the sanitizers on, every library instrumented for the fuzzer's
# coverage; the targets themselves are fuzz/CMakeLists.txt's.
cmake -S . -B "$out" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DBROADSIDE_SANITIZE=ON -DBROADSIDE_TESTS=OFF \
  -DBROADSIDE_BENCH=OFF >/dev/null
if ! cmake --build "$out" -j "${JOBS:-4}" --target save_loader_fuzz script_parser_fuzz \
  >"$out/build.log" 2>&1; then
  tail -n 40 "$out/build.log"
  echo "fuzz: the targets did not build (the whole output is in $out/build.log)"
  exit 1
fi
status=0
for target in save_loader_fuzz script_parser_fuzz; do
  mkdir -p "$out/corpus-$target"
  # Seeds kept in the repository (valid inputs and edge values) start the search; what the
  # fuzzer finds goes to the first directory, under build/.
  seeds=()
  if [ -d "fuzz/corpus/$target" ]; then seeds=("fuzz/corpus/$target"); fi
  echo "fuzz: $target for ${seconds}s"
  # A crash or a sanitizer report ends the fuzzer with a failure status: so does the script.
  if ! "$out/fuzz/$target" -max_total_time="$seconds" -print_final_stats=1 "$out/corpus-$target" \
    "${seeds[@]}" >"$out/$target.log" 2>&1; then
    echo "fuzz: $target found a fault (the input is saved in the working directory):"
    status=1
  fi
  grep -E 'stat::number_of_executed_units|Done|ERROR|SUMMARY' "$out/$target.log" || true
done
exit "$status"
