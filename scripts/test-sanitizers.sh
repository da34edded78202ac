#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ and runs the
# whole suite there: the suites that load the browser engine (label engine) in a run of their own
# after the rest (ZYN_SANITIZE_ENGINE=0 leaves them out). Any report fails its test:
# UndefinedBehaviorSanitizer stops at the first fault, and LeakSanitizer reports at exit.
# Suppressions (tests/sanitizers/) name faults inside third-party libraries only. Extra arguments go
# to ctest in both runs (e.g. -R test_tv_player). With --build-only it only builds (scripts/test.sh
# builds it so while the ordinary suites run).
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
cmake -S . -B build-asan -G Ninja -DZYN_WERROR=ON -DZYN_SANITIZE=ON -DZYN_BUILD_BENCH=OFF -DZYN_RUN_FUZZ=OFF >/dev/null
cmake --build build-asan
if [ "${1:-}" = --build-only ]; then
  exit 0
fi
ZYN_DEMO_MEDIA_DIR="$(bash scripts/demo-media.sh)"
export ZYN_DEMO_MEDIA_DIR
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox ${QTWEBENGINE_CHROMIUM_FLAGS:-}"
asan="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=0:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$root/tests/sanitizers/ubsan.supp"
cd build-asan
status=0
ASAN_OPTIONS="$asan" xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -j2 -LE engine "$@" || status=$?
if [ "${ZYN_SANITIZE_ENGINE:-1}" != 0 ]; then
  # The browser engine (Chromium inside Qt WebEngine, not built with the sanitizer) frees some of
  # its objects through a base without a virtual destructor of the right size; that check, which
  # no suppression can narrow to a library, is off for these suites alone.
  ASAN_OPTIONS="$asan:new_delete_type_mismatch=0" xvfb-run -a -s "-screen 0 1920x1080x24" \
    ctest --output-on-failure -j2 -L engine "$@" || status=$?
fi
exit "$status"
