#!/bin/sh
# A home network behind a router, made of network namespaces, for tests that need a router or
# a partner outside. Needs root (or CAP_NET_ADMIN) and iproute2; nothing in it reaches beyond
# the namespaces: they have no link to this computer's own network.
#
#   netns.sh up TAG      makes the namespaces below (fails if any exists)
#   netns.sh down TAG    removes them, and with them every process still running in them
#
#   TAG-home    the player's computer: 10.77.0.2/24 on "lan", default route via 10.77.0.1
#   TAG-router  the router: 10.77.0.1/24 on "lan" (the home side), 11.77.0.1/24 on "wan"
#               (its public side), forwards IPv4
#   TAG-out     a partner on the Internet: 11.77.0.2/24 on "wan"
#
# The router's public side takes an address outside the private and documentation ranges
# because router daemons refuse to forward ports on a reserved address; it exists only
# inside these namespaces.
set -eu

action=${1:-}
tag=${2:-}
[ -n "$tag" ] || { echo "usage: $0 up|down TAG" >&2; exit 2; }

down() {
    for ns in "$tag-home" "$tag-router" "$tag-out"; do
        if ip netns pids "$ns" >/dev/null 2>&1; then
            for pid in $(ip netns pids "$ns"); do kill -9 "$pid" 2>/dev/null || true; done
            ip netns delete "$ns" 2>/dev/null || true
        fi
    done
}

case "$action" in
up)
    trap 'down' EXIT
    for ns in home router out; do
        ip netns add "$tag-$ns"
        ip -n "$tag-$ns" link set lo up
    done
    ip -n "$tag-router" link add lan type veth peer name lan netns "$tag-home"
    ip -n "$tag-router" link add wan type veth peer name wan netns "$tag-out"
    ip -n "$tag-router" addr add 10.77.0.1/24 dev lan
    ip -n "$tag-router" addr add 11.77.0.1/24 dev wan
    ip -n "$tag-router" link set lan up
    ip -n "$tag-router" link set wan up
    ip netns exec "$tag-router" sh -c 'echo 1 > /proc/sys/net/ipv4/ip_forward'
    ip -n "$tag-home" addr add 10.77.0.2/24 dev lan
    ip -n "$tag-home" link set lan up
    ip -n "$tag-home" route add default via 10.77.0.1
    ip -n "$tag-out" addr add 11.77.0.2/24 dev wan
    ip -n "$tag-out" link set wan up
    trap - EXIT
    ;;
down)
    down
    ;;
*)
    echo "usage: $0 up|down TAG" >&2
    exit 2
    ;;
esac
