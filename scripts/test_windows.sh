#!/usr/bin/env bash
# Cross-builds the Windows program and its tests (CMake preset "windows", mingw-w64) and runs them
# under wine: the unit tests shared with Linux, the Windows platform tests, and vantora-desktop.exe
# in serve mode driven by Debian's chromium. Installs nothing (scripts/packages/windows.txt).
#
# The built programs are cached by input hash (every tracked file they are built from, the
# embedded interface, the cross-built libraries, the checkout's folder) under
# ${XDG_CACHE_HOME:-$HOME/.cache}/vantora/windows-build-<hash>/, so a run with nothing changed
# builds nothing; a changed input rebuilds incrementally in build/windows (with ccache).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
build="$root/build/windows"
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/vantora"
programs=(vantora-desktop.exe vantora_windows_unit_tests.exe vantora_windows_platform_tests.exe runner_child.exe
          hushlaunch.exe browser_stand_in.exe)

for tool in cmake ninja x86_64-w64-mingw32-g++-posix wine wineboot wineserver timeout node; do
  command -v "$tool" > /dev/null || { echo "missing $tool: install scripts/packages/windows.txt" >&2; exit 1; }
done
[ -f ui/dist/index.html ] || { echo "no interface build in ui/dist: run scripts/build.sh first" >&2; exit 1; }

deps="$(bash scripts/setup-windows-deps.sh)"
input_hash="$( {
  echo "$root $deps"
  x86_64-w64-mingw32-g++-posix --version | head -n 1
  git ls-files -z --cached --others --exclude-standard -- src tests/unit tests/support tests/windows cmake launcher CMakeLists.txt CMakePresets.json \
    | xargs -0 sha256sum
  (cd ui/dist && find . -type f -print0 | sort -z | xargs -0 sha256sum)
} | sha256sum | cut -c1-16)"
out="$cache_root/windows-build-$input_hash"

if [ ! -f "$out/.complete" ]; then
  echo "== cross build (preset windows) in $build"
  started=$(date +%s)
  cmake --preset windows -DVANTORA_WINDOWS_DEPS="$deps" -DVANTORA_UI_DIR="$root/ui/dist" > /dev/null
  cmake --build "$build" -j "${VANTORA_BUILD_JOBS:-2}" --target vantora-desktop vantora_windows_unit_tests \
    vantora_windows_platform_tests runner_child hushlaunch browser_stand_in
  rm -rf "$out.tmp"
  mkdir -p "$out.tmp"
  for program in "${programs[@]}"; do
    found="$(find "$build" -name "$program" -type f | head -n 1)"
    [ -n "$found" ] || { echo "$program was not built" >&2; exit 1; }
    cp "$found" "$out.tmp/"
  done
  touch "$out.tmp/.complete"
  rm -rf "$out"
  mv "$out.tmp" "$out"
  # Older builds of other inputs are of no further use.
  find "$cache_root" -maxdepth 1 -name 'windows-build-*' ! -name "windows-build-$input_hash" -exec rm -rf {} +
  echo "== cross build took $(( $(date +%s) - started )) s"
else
  echo "== cross build cached: $out"
fi

# A wine prefix of its own, in a home of its own: the prefix's Documents and the Recycle Bin
# (wine keeps it in the freedesktop trash of that home) never touch the user's.
export HOME="$build/wine-home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_DATA_HOME="$HOME/.local/share" XDG_CACHE_HOME="$HOME/.cache"
export WINEPREFIX="$build/wineprefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME"
if [ ! -f "$WINEPREFIX/.vantora-ready" ]; then
  echo "== creating the wine prefix (first run only)"
  rm -rf "$WINEPREFIX"
  timeout 600 wineboot --init > "$build/wineboot.log" 2>&1 || { cat "$build/wineboot.log"; exit 1; }
  wineserver --wait
  touch "$WINEPREFIX/.vantora-ready"
fi

passed=0
failed=0
run_gtest() {  # run_gtest NAME PROGRAM
  echo "== $1"
  local log="$build/$1.log" status=0
  timeout 900 wine "$out/$2" --gtest_color=no > "$log" 2>&1 || status=$?
  tr -d '\r' < "$log" | grep -E '^\[  (FAILED|PASSED) |^\[==========\]|Failure|error' | tail -n 30 || true
  local ran
  ran="$(tr -d '\r' < "$log" | sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' | tail -n 1)"
  local bad
  bad="$(tr -d '\r' < "$log" | sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' | tail -n 1)"
  passed=$((passed + ${ran:-0}))
  failed=$((failed + ${bad:-0}))
  if [ "$status" -ne 0 ] && [ -z "$bad" ]; then
    echo "FAIL $1 exited with status $status"
    failed=$((failed + 1))
  fi
}
run_gtest "windows unit tests" vantora_windows_unit_tests.exe
run_gtest "windows platform tests" vantora_windows_platform_tests.exe

echo "== serve mode and the browser window under wine"
# The prefix's Documents is this home (wine links it there): each run starts with no workspace.
rm -rf "$HOME/Vantora"
status=0
(cd e2e && VANTORA_WINDOWS_EXE="$out/vantora-desktop.exe" VANTORA_BROWSER_STAND_IN="$out/browser_stand_in.exe" HOME="$HOME" timeout 900 \
  node --test --test-concurrency=1 windows/) > "$build/e2e.log" 2>&1 || status=$?
cat "$build/e2e.log" | grep -E '^# (pass|fail)|^not ok|^ok|Error|assert' | head -n 40 || true
e2e_pass="$(sed -n 's/^# pass \([0-9]*\)$/\1/p' "$build/e2e.log" | tail -n 1)"
e2e_fail="$(sed -n 's/^# fail \([0-9]*\)$/\1/p' "$build/e2e.log" | tail -n 1)"
passed=$((passed + ${e2e_pass:-0}))
failed=$((failed + ${e2e_fail:-0}))
if [ "$status" -ne 0 ] && [ "${e2e_fail:-0}" -eq 0 ]; then
  echo "FAIL the wine smoke test exited with status $status"
  failed=$((failed + 1))
fi
wineserver --kill 2> /dev/null || true

echo "windows: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
