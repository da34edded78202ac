#!/usr/bin/env bash
# Refreshes the pictures of the README and the AppStream metainfo (docs/screenshots/): runs the UI
# tests that draw the main screens against the stand-in service, then copies the chosen frames
# from build/test-artifacts/ under stable names. Commit the changed pictures afterwards.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh

# artefact written by the tests -> picture under docs/screenshots/
declare -A PICTURES=(
  [home_wide.png]=home.png
  [details_synopsis_wide.png]=details.png
  [player.png]=player.png
  [tvplayer_guide.png]=tv-player.png
  [downloads_ended.png]=downloads.png
)
SUITES=(test_home_screen test_details_screen test_player_screen test_tv_player test_downloads_screen)

bash scripts/build.sh "${SUITES[@]}"
ZYN_DEMO_MEDIA_DIR="$(bash scripts/demo-media.sh)"
export ZYN_DEMO_MEDIA_DIR
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox ${QTWEBENGINE_CHROMIUM_FLAGS:-}"

# A picture left from an earlier run must not pass for a fresh one.
for artefact in "${!PICTURES[@]}"; do
  rm -f "build/test-artifacts/$artefact"
done
regex="^($(IFS='|'; echo "${SUITES[*]}"))\$"
(cd build && xvfb-run -a -s "-screen 0 1920x1080x24" ctest --output-on-failure -R "$regex")

mkdir -p docs/screenshots
for artefact in "${!PICTURES[@]}"; do
  source="build/test-artifacts/$artefact"
  if [ ! -s "$source" ]; then
    echo "screenshots: $source was not written by the tests" >&2
    exit 1
  fi
  cp "$source" "docs/screenshots/${PICTURES[$artefact]}"
  echo "screenshots: docs/screenshots/${PICTURES[$artefact]} ($(stat -c %s "$source") bytes)"
done
