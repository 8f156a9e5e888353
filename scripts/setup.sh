#!/usr/bin/env bash
# Installs every Debian and npm package the build, the app and the tests need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

wanted=()
for list in "$root"/scripts/packages/*.txt; do
  while IFS= read -r line; do
    line="${line%%#*}"; line="$(echo "$line" | xargs)"
    [ -n "$line" ] && wanted+=("$line")
  done < "$list"
done

missing=()
for pkg in "${wanted[@]}"; do
  status="$(dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null || true)"
  [ "$status" = "install ok installed" ] || missing+=("$pkg")
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm projects: reinstall only when the lock file changed since the last install.
for dir in ui e2e; do
  [ -f "$root/$dir/package-lock.json" ] || continue
  stamp="$root/$dir/node_modules/.vantora-lock.sha256"
  want="$(sha256sum "$root/$dir/package-lock.json" | cut -d' ' -f1)"
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$want" ]; then
    echo "[setup] npm ci in $dir"
    (cd "$root/$dir" && npm ci --no-audit --no-fund)
    echo "$want" > "$stamp"
  fi
done

# Extra tools built from source (cached by input hash inside the scripts themselves). start.sh
# sets VANTORA_SETUP_SKIP_TOOLS and builds them beside the program instead.
[ -n "${VANTORA_SETUP_SKIP_TOOLS:-}" ] && exit 0
for extra in "$root"/scripts/setup-*.sh; do
  [ -e "$extra" ] || continue
  bash "$extra"
done
