# Two hosts on one machine, for the scripts and test rigs that race or talk across a LAN: a
# child in a network namespace of its own, and the veth pair that joins it to the caller's
# (10.77.0.1 the child's, 10.77.0.2 the caller's, each with a default route over the pair, so a
# broadcast to 255.255.255.255 crosses). Sourced by sh; run inside a user and network namespace.

# two_hosts_names DIR: in a private mount namespace, an empty resolver configuration (a reverse
# lookup fails at once instead of waiting for a name server) and a hosts file in which this
# machine's name is 127.0.1.1, as on a stock Debian host. Both files are made in DIR.
two_hosts_names() {
  printf '127.0.0.1 localhost\n127.0.1.1 %s\n' "$(uname -n)" > "$1/hosts"
  : > "$1/resolv.conf"
  mount --bind "$1/resolv.conf" /etc/resolv.conf
  mount --bind "$1/hosts" /etc/hosts
}

# two_hosts_child FIFO COMMAND...: starts COMMAND in a new network namespace, where it waits
# for a line on FIFO (so the link can be made first); $two_hosts_pid is its process once the
# namespace exists. Redirections on the call go to the command.
two_hosts_child() {
  _fifo=$1
  shift
  unshare -n sh -c 'read go < "$1"; shift; exec "$@"' sh "$_fifo" "$@" &
  two_hosts_pid=$!
  _own=$(readlink /proc/self/ns/net)
  _i=0
  while [ "$(readlink /proc/$two_hosts_pid/ns/net)" = "$_own" ]; do
    _i=$((_i + 1))
    [ $_i -lt 500 ] || { echo "a network namespace never appeared" >&2; return 1; }
    sleep 0.01
  done
}

# two_hosts_link PID: the pair between this namespace and PID's, both ends up and routed.
two_hosts_link() {
  ip link set lo up
  ip link add va type veth peer name vb netns "/proc/$1/ns/net"
  ip addr add 10.77.0.2/24 dev va
  ip link set va up
  ip route add default dev va
  nsenter --net="/proc/$1/ns/net" sh -c \
    'ip link set lo up && ip addr add 10.77.0.1/24 dev vb && ip link set vb up && ip route add default dev vb'
}
