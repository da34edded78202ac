#!/usr/bin/env bash
# Builds the Debian package build/zyn_<version>_<arch>.deb (CPack): the application, its update
# helper, the launcher entry, the icons, the metainfo and the licences, installed under /usr. Its
# dependencies are the libraries dpkg-shlibdeps finds plus the QML modules and plugins loaded at run
# time (packaging/CMakeLists.txt). Install it with: sudo apt install ./build/zyn_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
bash scripts/build.sh zyn zyn-update-helper zyn-icons
cd build
cpack
