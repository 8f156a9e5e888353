#!/usr/bin/env bash
# Installs what is missing, builds the release program and starts Vantora.
# Extra arguments go to the program (for example --serve --port 8765).
# Only the program is built here (tests and benchmarks are test.sh's); the speech tool builds
# beside it in the background the first time, and Vantora finds it once it is there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
VANTORA_SETUP_SKIP_TOOLS=1 ./scripts/setup.sh
mkdir -p build
# At a lower priority: on a two-core machine the program's build comes first, so the app opens
# sooner; the speech tool is only needed once a video is transcribed.
nice -n 10 bash scripts/setup-whisper.sh > build/setup-whisper.log 2>&1 &
whisper=$!
./scripts/build.sh release vantora-desktop
if kill -0 "$whisper" 2>/dev/null; then
  echo "[start] whisper-cli is still building in the background (build/setup-whisper.log); captions work once it is done"
fi
exec ./build/release/vantora-desktop "$@"
