#!/usr/bin/env bash
# The browser build's tests (make test-web): builds build/web, then
# 1. the game's logic built for Node plays headless autoplay battles and must write the same
#    log, saveData, reminders.json and analytics.jsonl as the native build, byte for byte;
# 2. the page in headless Chromium (web/tests/, node's test runner).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
native="${BUILD_DIR:-build/release}"
battles="${WEB_PARITY_BATTLES:-100}"

bash scripts/build-web.sh

work="build/web-test"
rm -rf "$work"
mkdir -p "$work/native" "$work/node"
args=(--headless --autoplay --battles "$battles" --seed 7 --now 2024-05-02T18:30:00)
"$native/broadside" "${args[@]}" --data-dir "$work/native" --log "$work/native/log" \
  >"$work/native/stdout" 2>/dev/null
node --no-experimental-fetch build/web-build/broadside.js "${args[@]}" --data-dir "$work/node" \
  --log "$work/node/log" >"$work/node/stdout" 2>/dev/null
passed=0
failed=0
for f in log saveData reminders.json analytics.jsonl stdout; do
  if [ -s "$work/native/$f" ] && cmp -s "$work/native/$f" "$work/node/$f"; then
    passed=$((passed + 1))
  else
    echo "test-web: $f differs between the native and the Node build (or is empty):" >&2
    cmp "$work/native/$f" "$work/node/$f" >&2 || true
    failed=$((failed + 1))
  fi
done
echo "node parity over $battles battles: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

cd web
BROADSIDE_SITE="$root/build/web" node --test tests/
