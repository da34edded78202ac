#!/usr/bin/env bash
# Configures and builds the project into build/ (Ninja, ccache). Warnings are errors when CI=true.
set -euo pipefail
cd "$(dirname "$0")/.."
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
cmake -S . -B build -G Ninja -DZYN_WERROR=$werror "$@" >/dev/null
cmake --build build
