#!/usr/bin/env bash
# Builds the .deb from this build folder into a temporary folder and checks it as a user's apt
# would see it: its files under /usr, the run-time packages declared next to the libraries
# dpkg-shlibdeps found, and that apt resolves every dependency from the Debian archive for a
# system with nothing installed (a simulation against an empty package status).
# Usage: check-deb.sh BUILD_DIR APP_ID
set -euo pipefail
build="$1"
app_id="$2"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check-deb: $*" >&2; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb="$(find "$work" -maxdepth 1 -name 'zyn_*.deb' | head -n1)"
[ -n "$deb" ] || fail "no zyn_*.deb in the cpack output"

dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$work/files"
for path in /usr/bin/zyn /usr/libexec/zyn/ZYNApplyUpdate.exe /usr/share/zyn/package-managed "/usr/share/applications/$app_id.desktop" \
  "/usr/share/metainfo/$app_id.metainfo.xml" "/usr/share/icons/hicolor/scalable/apps/$app_id.svg" \
  "/usr/share/icons/hicolor/48x48/apps/$app_id.png" /usr/share/doc/zyn/THIRD-PARTY-NOTICES.md; do
  grep -qxF "$path" "$work/files" || fail "$path is missing from the package"
done
if grep -v '^/usr/' "$work/files" | grep -qv '^/$'; then
  fail "files outside /usr: $(grep -v '^/usr/' "$work/files" | tr '\n' ' ')"
fi

depends="$(dpkg-deb -f "$deb" Depends)"
# What dpkg-shlibdeps finds (linked libraries) and what only the run time loads (declared).
for package in libqt6webenginequick6 libqt6quick6 libsqlite3-0 libsodium23 \
  qml6-module-qtquick-controls qml6-module-qtwebengine qt6-qpa-plugins libqt6webenginecore6-bin libmpv2; do
  [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done

: >"$work/status"
if ! apt-get -s -o Dir::State::status="$work/status" install "$deb" >"$work/apt.log" 2>&1; then
  cat "$work/apt.log" >&2
  fail "apt cannot install the package on an empty system (apt-get update missing?)"
fi
grep -q '^Inst zyn ' "$work/apt.log" || { cat "$work/apt.log" >&2; fail "apt did not plan to install zyn"; }
echo "check-deb: $(basename "$deb") ($(stat -c %s "$deb") bytes), $(grep -c '^Inst ' "$work/apt.log") packages on an empty system"
