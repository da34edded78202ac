#!/usr/bin/env bash
# Configures and builds the project into build/ (Ninja, ccache): the targets named as arguments, or
# everything. Warnings are errors in every build, CI's included, so the run command, the test
# command and CI share one configuration and switching between them rebuilds nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DZYN_WERROR=ON >/dev/null
if [ "$#" -gt 0 ]; then
  cmake --build build --target "$@"
else
  cmake --build build
fi
