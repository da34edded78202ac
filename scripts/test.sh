#!/usr/bin/env bash
# Installs what the project needs, builds it and runs the whole test suite, then the same suites
# again built with AddressSanitizer and UndefinedBehaviorSanitizer (scripts/test-sanitizers.sh).
# Each pass ends with CTest's summary; any failing fails the run. Extra arguments go to ctest in
# every pass, e.g. scripts/test.sh -R test_preferences; ZYN_SANITIZERS=0 leaves the sanitizer
# passes out.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
# A formatting difference fails the run before anything is built.
bash scripts/check-format.sh
bash scripts/build.sh
# The stand-in service's media (generated once, cached outside the repository); tests need them.
ZYN_DEMO_MEDIA_DIR="$(bash scripts/demo-media.sh)"
export ZYN_DEMO_MEDIA_DIR
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox ${QTWEBENGINE_CHROMIUM_FLAGS:-}"
status=0
sanitizers="${ZYN_SANITIZERS:-1}"
# The sanitizer build compiles while the ordinary suites run, at the lowest priority: the suites
# mostly wait (on the stand-in, the engine, timers), and the cores they leave idle are the build's.
if [ "$sanitizers" != 0 ]; then
  nice -n 19 bash scripts/test-sanitizers.sh --build-only >build/sanitizer-build.log 2>&1 &
  asan_build=$!
fi
# A virtual display for the tests that need a real window; the rest run offscreen.
(cd build && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j2 "$@") || status=$?
if [ "$sanitizers" != 0 ]; then
  if ! wait "$asan_build"; then
    cat build/sanitizer-build.log
    exit 1
  fi
  bash scripts/test-sanitizers.sh "$@" || status=$?
fi
exit "$status"
