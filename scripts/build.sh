#!/usr/bin/env bash
# Configures and builds one preset (debug by default): ./scripts/build.sh [debug|release]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
preset="${1:-debug}"
cd "$root"
if [ -f ui/package.json ]; then
  (cd ui && npm run build --silent)
fi
cmake --preset "$preset" > /dev/null
cmake --build --preset "$preset"
