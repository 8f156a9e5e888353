#!/usr/bin/env bash
# Cross-builds hushlaunch.exe and its Windows test programs with mingw-w64 and
# runs the Windows tests under wine. Installs nothing: the tools come from
# scripts/packages/windows.txt. Safe to run again; builds are incremental and
# the wine prefix is kept in the build folder.
#   HUSHLAUNCH_WIN_BUILD  build folder (default: build/launcher-windows)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${HUSHLAUNCH_WIN_BUILD:-$repo/build/launcher-windows}"
objdump=x86_64-w64-mingw32-objdump

for tool in cmake x86_64-w64-mingw32-g++ "$objdump" wine wineboot wineserver timeout; do
  if ! command -v "$tool" >/dev/null; then
    echo "missing $tool: install the packages listed in scripts/packages/windows.txt" >&2
    exit 1
  fi
done

mkdir -p "$build"
log="$build/last-run"
mkdir -p "$log"

echo "== build (mingw-w64) in $build"
if ! cmake -S "$repo/launcher" -B "$build" \
    -DCMAKE_TOOLCHAIN_FILE="$repo/cmake/toolchain-mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release >"$log/configure.txt" 2>&1; then
  cat "$log/configure.txt"
  exit 1
fi
cmake --build "$build" --parallel "$(nproc)"

passed=0
failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAIL $1"
  fi
}

echo "== executable checks"
pe="$log/hushlaunch-pe.txt"
"$objdump" -p "$build/hushlaunch.exe" >"$pe"
# 2 is the GUI subsystem: Windows gives such a program no console window.
check "hushlaunch.exe has subsystem 2 (GUI)" grep -Eq '^Subsystem[[:space:]]+00000002' "$pe"
# A bare copy of the launcher must not need the mingw runtime DLLs.
check "hushlaunch.exe imports no mingw runtime DLL" \
  bash -c '! grep -Eiq "DLL Name: *(libstdc\+\+|libgcc|libwinpthread)" "$1"' _ "$pe"
check "hushlaunch.exe imports kernel32" grep -Eiq 'DLL Name: *kernel32\.dll' "$pe"

echo "== wine"
export WINEPREFIX="$build/wineprefix"
export WINEARCH=win64
export WINEDEBUG=-all
# No Mono or Gecko install dialogs; the tests need neither.
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
ready="$WINEPREFIX/.hushlaunch-ready"
if [[ ! -f "$ready" ]]; then
  echo "creating wine prefix (first run only)"
  rm -rf "$WINEPREFIX"
  if ! timeout 600 wineboot --init >"$log/wineboot.txt" 2>&1; then
    cat "$log/wineboot.txt"
    exit 1
  fi
  wineserver --wait
  touch "$ready"
fi

driver_log="$log/driver.txt"
set +e
timeout 900 wine "$build/hushlaunch_test_driver.exe" 2>&1 | tee "$driver_log"
driver_status=${PIPESTATUS[0]}
set -e
wineserver --kill 2>/dev/null || true

# Windows ends its lines with CR LF.
counts="$(tr -d '\r' <"$driver_log" |
  sed -n 's/^\([0-9][0-9]*\) passed, \([0-9][0-9]*\) failed$/\1 \2/p' | tail -n 1)"
if [[ -n "$counts" ]]; then
  passed=$((passed + ${counts% *}))
  failed=$((failed + ${counts#* }))
fi
if [[ $driver_status -ne 0 || -z "$counts" ]]; then
  echo "FAIL the wine test driver exited with status $driver_status"
  failed=$((failed + 1))
fi

echo "windows: $passed passed, $failed failed"
[[ $failed -eq 0 ]]
