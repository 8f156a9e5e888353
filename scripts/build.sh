#!/usr/bin/env bash
# Configures and builds one preset (debug by default), everything or the named targets:
# ./scripts/build.sh [debug|release] [target …]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-debug}"
shift || true
cd "$root"
if [ -f ui/package.json ]; then
  (cd ui && npm run build --silent)
fi
cmake --preset "$preset" > /dev/null
if [ $# -gt 0 ]; then
  cmake --build --preset "$preset" --target "$@"
else
  cmake --build --preset "$preset"
fi
