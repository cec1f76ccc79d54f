#!/usr/bin/env bash
# run-two-players.sh [options]: two copies of the game on one machine, each on a host of its own:
# two private network namespaces joined by a veth pair (10.77.0.1 and 10.77.0.2, a default route
# each, so that the LAN search's broadcast crosses), made with unshare as an unprivileged user.
# Each copy keeps its save file in its own XDG_DATA_HOME and its single-instance lock in its own
# XDG_RUNTIME_DIR under a scratch folder, which goes when both copies have ended. Options go to
# both copies (e.g. --headless). Needs unshare, nsenter and ip (util-linux, iproute2) and user
# namespaces; the game is built first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh"
exe=$root/build/bin/boltrun
for tool in unshare nsenter ip; do
  command -v "$tool" >/dev/null || { echo "run-two-players: $tool is missing" >&2; exit 2; }
done
if ! unshare --user --map-root-user --net true 2>/dev/null; then
  echo "run-two-players: this machine does not let an ordinary user make network namespaces" >&2
  exit 2
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/boltrun-two-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
for player in one two; do
  mkdir -p "$scratch/$player/data" "$scratch/$player/run"
  chmod 700 "$scratch/$player/run"
done
mkfifo "$scratch/go"

# Inside the first namespace: the second is made by a child, the pair joins them, and each copy
# starts in its own.
unshare --user --map-root-user --net sh -s "$root/scripts/lib/two-hosts.sh" "$scratch" "$exe" "$@" <<'SH'
set -e
. "$1"
dir=$2 exe=$3
shift 3
two_hosts_child "$dir/go" env XDG_DATA_HOME="$dir/two/data" XDG_RUNTIME_DIR="$dir/two/run" "$exe" "$@"
child=$two_hosts_pid
two_hosts_link $child
echo go > "$dir/go"
status=0
XDG_DATA_HOME=$dir/one/data XDG_RUNTIME_DIR=$dir/one/run "$exe" "$@" || status=$?
wait $child || status=$?
exit $status
SH
