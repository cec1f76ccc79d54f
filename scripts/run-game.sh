#!/usr/bin/env bash
# run-game.sh [options]: installs what is needed, builds and starts the game; options go to
# build/bin/boltrun (see --help). Without a display the game runs headless, and this says so.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
asked=no
for arg in "$@"; do
  case $arg in --headless | --help | -h) asked=yes ;; esac
done
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ $asked = no ]; then
  cat >&2 <<'NOTE'
run-game: no display here (DISPLAY and WAYLAND_DISPLAY are not set), so the game runs headless:
run-game: no window, and it runs until you stop it with Ctrl-C (or give it --frames N).
run-game: for a window, run this from a terminal of your desktop session, or log in with ssh -X.
NOTE
  set -- --headless "$@"
fi
exec "$root/build/bin/boltrun" "$@"
