#!/usr/bin/env bash
# Sets up what is missing, builds the optimised application and starts it. With no display at all it
# runs on Qt's offscreen platform, so that the stub server on port 8377 still serves.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
cmake --preset release
cmake --build --preset release --target quorvelin

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run: no display; starting on the offscreen platform (the stub server still serves)" >&2
    export QT_QPA_PLATFORM=offscreen
fi
exec build/release/src/App/quorvelin "$@"
