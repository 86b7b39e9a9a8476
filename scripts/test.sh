#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test of the Linux build, the Linux
# sanitizer build and the Windows build (under Wine), then fuzzes each fuzz target briefly
# ($CORVANE_FUZZ_SECONDS seconds each, 15 by default).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
export WINEDEBUG=-all
for preset in linux linux-asan windows; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
echo "== fuzz"
./scripts/fuzz.sh "${CORVANE_FUZZ_SECONDS:-15}"
echo "All tests passed on the Linux, sanitizer and Windows builds, and fuzzing found nothing."
