#!/usr/bin/env bash
# Sets up what is missing, builds under the address and undefined-behaviour sanitizers, runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
scripts/check-format.sh
cmake --preset asan
cmake --build --preset asan
ctest --preset asan -j "$(nproc)"
