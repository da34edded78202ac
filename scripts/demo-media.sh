#!/usr/bin/env bash
# Generates the demo media that the stand-in service plays (a short MP4, a long one, HLS segments,
# the placeholder WebP) with ffmpeg, once, into a cache outside the repository. Prints the folder.
# The folder name carries a version: when the recipe below changes, change MEDIA_VERSION here and
# kMediaVersion in tools/demo-service/demo_service.cpp.
set -euo pipefail

MEDIA_VERSION=v2
root="${ZYN_DEMO_MEDIA_ROOT:-${XDG_CACHE_HOME:-$HOME/.cache}/zyn-demo-media}"
dir="$root/$MEDIA_VERSION"

if [ -f "$dir/.complete" ]; then
  echo "$dir"
  exit 0
fi

command -v ffmpeg >/dev/null || { echo "demo-media: ffmpeg is missing (scripts/setup-debian.sh installs it)" >&2; exit 1; }

mkdir -p "$root"
tmp="$(mktemp -d "$root/.build.XXXXXX")"
chmod 755 "$tmp"
trap 'rm -rf "$tmp"' EXIT
ff=(ffmpeg -hide_banner -loglevel error -nostdin -y)

# 8 seconds, 320x180, 25 fps, H.264 (keyframe every second) + AAC; moov first so a browser can
# start playing before the whole file has arrived.
"${ff[@]}" -f lavfi -i "testsrc2=size=320x180:rate=25:duration=8" \
  -f lavfi -i "sine=frequency=440:sample_rate=44100:duration=8" \
  -c:v libx264 -preset veryfast -profile:v main -pix_fmt yuv420p -g 25 -keyint_min 25 -sc_threshold 0 \
  -c:a aac -b:a 64k -ac 2 -movflags +faststart -shortest "$tmp/sample.mp4"

# 10 minutes for the film and episode pages, where playback positions are kept (the first 30
# seconds of a part count for nothing, its last 5 % as its end): 320x180 at 5 fps with the time
# drawn in the picture, a keyframe every 2 seconds so a seek lands close, low bitrates (a few MB),
# moov first.
"${ff[@]}" -f lavfi -i "testsrc=size=320x180:rate=5:duration=600" \
  -f lavfi -i "sine=frequency=330:sample_rate=22050:duration=600" \
  -c:v libx264 -preset veryfast -profile:v main -pix_fmt yuv420p -g 10 -keyint_min 10 -sc_threshold 0 \
  -b:v 32k -maxrate 48k -bufsize 96k -c:a aac -b:a 16k -ac 1 -movflags +faststart -shortest "$tmp/long.mp4"

# 20 seconds cut into ten 2-second MPEG-TS segments; the stand-in loops them into a live window.
mkdir -p "$tmp/hls"
"${ff[@]}" -f lavfi -i "testsrc=size=320x180:rate=25:duration=20" \
  -f lavfi -i "sine=frequency=660:sample_rate=44100:duration=20" \
  -c:v libx264 -preset veryfast -profile:v main -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 \
  -c:a aac -b:a 64k -ac 2 -shortest \
  -f hls -hls_time 2 -hls_list_size 0 -hls_segment_filename "$tmp/hls/seg%03d.ts" "$tmp/hls/index.m3u8"

# The placeholder image "img/none.webp": a small dark-grey picture.
"${ff[@]}" -f lavfi -i "color=c=0x2a3440:size=120x180:duration=1" -frames:v 1 -c:v libwebp "$tmp/none.webp"

touch "$tmp/.complete"
rm -rf "$dir"
mv "$tmp" "$dir"
trap - EXIT
echo "$dir"
