#!/usr/bin/env bash
# Installs what the project needs, builds it, starts the stand-in service (every outside service on
# loopback HTTPS) and then the application configured for it. The stand-in stops when the
# application exits. Without a display it starts under a virtual one (xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-debian.sh
# Only what runs here: the application, its update helper and the stand-in service.
bash scripts/build.sh zyn zyn-update-helper zyn-demo-service
media="$(bash scripts/demo-media.sh)"

state="${XDG_STATE_HOME:-$HOME/.local/state}/zyn-demo-service"
mkdir -p "$state"
config="$state/client-config.json"
log="$state/service.log"
rm -f "$config"
ZYN_DEMO_MEDIA_DIR="$media" build/bin/zyn-demo-service --cert-dir "$state/certs" --config-out "$config" >"$log" 2>&1 &
service=$!
stop_service() {
  kill "$service" 2>/dev/null || true
  wait "$service" 2>/dev/null || true
}
trap stop_service EXIT

# The configuration file appears once every address is listening.
for _ in $(seq 1 150); do
  [ -f "$config" ] && break
  if ! kill -0 "$service" 2>/dev/null; then
    echo "run: the stand-in service failed to start:" >&2
    cat "$log" >&2
    exit 1
  fi
  sleep 0.1
done
if [ ! -f "$config" ]; then
  echo "run: the stand-in service did not become ready; its log: $log" >&2
  exit 1
fi
echo "run: $(grep -o 'ready on port [0-9]*' "$log" | head -n1) (log: $log, client configuration: $config)"

export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox ${QTWEBENGINE_CHROMIUM_FLAGS:-}"
# Also in the environment: a version that an update starts (without this command line) reads it too.
export ZYN_CONFIG="$config"
status=0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/zyn --config "$config" "$@" || status=$?
else
  build/bin/zyn --config "$config" "$@" || status=$?
fi
exit "$status"
