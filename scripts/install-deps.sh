#!/usr/bin/env bash
# Installs the Debian packages that building, testing and the demo need.
# Does nothing when every package is already present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-base-private-dev qt6-declarative-dev qt6-declarative-private-dev qt6-declarative-dev-tools qt6-tools-dev qt6-svg-dev libqt6svg6
  qt6-5compat-dev qt6-httpserver-dev qt6-websockets-dev qt6-l10n-tools libxkbcommon-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-shapes qml6-module-qtquick-templates
  qml6-module-qtqml-workerscript qml6-module-qt-labs-settings qml6-module-qt5compat-graphicaleffects
  qml6-module-qtcore qml6-module-qttest qml6-module-qtquick-dialogs qml6-module-qt-labs-platform
  libsodium-dev libqrcodegencpp-dev qtkeychain-qt6-dev libglib2.0-dev libgtest-dev libbenchmark-dev
  xvfb xauth libgl1-mesa-dri openssl dnsmasq-base gnome-keyring dbus dbus-x11 libsecret-tools
  gsettings-desktop-schemas libglib2.0-bin imagemagick xdotool trayer libxcb1-dev zlib1g-dev
  at-spi2-core python3-pyatspi python3-cryptography curl orca
  fonts-noto-color-emoji
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
