#!/usr/bin/env bash
# run-game.sh [options]: installs what is needed, builds and starts the game. Without a display
# the game runs headless by itself; options go to build/bin/boltrun (see --help).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"
exec "$root/build/bin/boltrun" "$@"
