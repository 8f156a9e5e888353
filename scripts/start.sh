#!/usr/bin/env bash
# Installs what is missing, builds the release program and starts Vantora.
# Extra arguments go to the program (for example --serve --port 8765).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
./scripts/setup.sh
./scripts/build.sh release
exec ./build/release/vantora-desktop "$@"
