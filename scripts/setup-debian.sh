#!/usr/bin/env bash
# Installs every Debian package the project needs. Idempotent; run as root on a fresh machine.
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config clang clang-format git
  # libFuzzer and the sanitizer runtimes for clang (tests/fuzz)
  libclang-rt-14-dev
  # Qt 6 and its QML modules (Debian splits them; cmake/QmlModules.cmake fails the configure step
  # for a missing one)
  qt6-base-dev qt6-declarative-dev qt6-tools-dev qt6-svg-dev libqt6svg6
  qt6-webengine-dev qt6-webengine-dev-tools qt6-webchannel-dev
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtquick-controls
  qml6-module-qtquick-templates qml6-module-qtquick-layouts qml6-module-qtquick-dialogs
  qml6-module-qtqml-workerscript qml6-module-qtqml-models qml6-module-qtwebengine
  qml6-module-qtwebchannel qml6-module-qttest qml6-module-qtquick-shapes
  qt6-qpa-plugins libgl-dev
  # libraries
  qcoro-qt6-dev nlohmann-json3-dev libsqlite3-dev sqlite3 libzip-dev libsodium-dev
  qtkeychain-qt6-dev libcpp-httplib-dev libssl-dev openssl zlib1g-dev libqrencode-dev
  # downloads: the transfer runs on libcurl (OpenSSL flavour, same TLS library as the rest)
  libcurl4-openssl-dev
  # downloaded files play in the application on libmpv
  libmpv-dev
  # WebP images (the service's placeholder image is a .webp)
  qt6-image-formats-plugins
  # Qt's own texts in Russian (the file dialog, standard buttons)
  qt6-translations-l10n
  # tests, demo media, tools
  xvfb xauth ffmpeg curl unzip zip fonts-dejavu-core
  # the credential key tests run a real Secret Service on a private session bus
  dbus-daemon gnome-keyring libsecret-1-0
  # packaging: the launcher entry's and the metainfo's validators, the .deb's library dependencies
  desktop-file-utils appstream dpkg-dev
  # journeys: the accessibility bus and Python's AT-SPI client, a window manager, the X tools
  # that type, click, paste and read window states, and Python's D-Bus client (the desktop's
  # media controls)
  at-spi2-core python3-pyatspi openbox xdotool xclip x11-utils x11-xkb-utils python3-dbus
  # benchmarks: GNU time reports the peak memory of one process; mpv is the local player's reference
  time mpv
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
export DEBIAN_FRONTEND=noninteractive
# Refresh the lists when they are missing or older than a day.
if [ -z "$(find /var/lib/apt/lists -maxdepth 1 -name '*Packages*' -mmin -1440 2>/dev/null | head -n1)" ]; then
  $SUDO apt-get update -q
fi
echo "setup: installing ${missing[*]}"
$SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
