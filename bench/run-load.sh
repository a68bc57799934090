#!/usr/bin/env bash
# Builds and runs the /resolve load client against the stub service and nginx. nginx-light (nginx with
# its echo module) is needed only here, so it is installed here when missing, not by scripts/deps.sh.
# Extra arguments go to the benchmark, e.g. --benchmark_filter='resolve/1KB', and --rounds=N repeats every
# batch N times (medians and spreads are printed). On a shared machine, give the servers cores of their own
# and the run a head start over other work:
#   QUORVELIN_BENCH_SERVER_CPUS=12,13 nice -n -15 bench/run-load.sh --rounds=5
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${QUORVELIN_BENCH_BUILD:-$root/build/bench}"

if [ ! -x /usr/sbin/nginx ] || [ ! -e /usr/lib/nginx/modules/ngx_http_echo_module.so ]; then
    if command -v apt-get >/dev/null 2>&1; then
        sudo=()
        [ "$(id -u)" -eq 0 ] || sudo=(sudo)
        "${sudo[@]}" apt-get update -qq
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends nginx-light
    else
        echo "nginx with its echo module is missing; the stub service is measured alone." >&2
    fi
fi

cmake --preset bench -B "$build" >/dev/null
cmake --build "$build" --target bench_resolve_load
exec "$build/bench/bench_resolve_load" "$@"
