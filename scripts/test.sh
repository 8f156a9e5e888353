#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite the repository has.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"

./scripts/setup.sh
./scripts/build.sh debug
# The program alone in release form as well: the end-to-end shutdown test stops both builds, since
# the release program meets signals on threads its libraries start.
cmake --preset release > /dev/null
cmake --build --preset release --target vantora-desktop

failed=()
run_suite() {
  local name="$1"; shift
  echo "=== $name"
  if "$@"; then echo "=== $name: ok"; else echo "=== $name: FAILED"; failed+=("$name"); fi
}

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
run_suite "C++ (ctest)" ctest --preset debug -j 2
# Every parser and transformer of outside text under libFuzzer for a short while (10 s each).
run_suite "fuzz targets (10 s each)" ./scripts/fuzz.sh 10
if [ -x scripts/test_launcher_windows.sh ]; then
  run_suite "launcher under wine" ./scripts/test_launcher_windows.sh
fi
if [ -f ui/package.json ]; then
  run_suite "interface (vitest)" bash -c "cd ui && npx vitest run"
fi
if [ -f e2e/package.json ]; then
  run_suite "end-to-end (playwright)" bash -c "cd e2e && npm test"
fi
if [ -x scripts/test_windows.sh ]; then
  run_suite "Windows program under wine" ./scripts/test_windows.sh
fi

if [ ${#failed[@]} -gt 0 ]; then
  echo "Failed suites: ${failed[*]}"
  exit 1
fi
echo "All suites passed."
