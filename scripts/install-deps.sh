#!/bin/sh
# Installs every Debian package that building, testing and running Sorvane needs.
# Safe to run again: apt-get skips what is already there. Works as root or via sudo.
set -eu

PACKAGES="
build-essential cmake ninja-build pkg-config git clang-format clang-tidy clang libclang-rt-14-dev
qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev libqt6multimediawidgets6
qt6-svg-dev libqt6svg6 qt6-qpa-plugins libgl-dev
libavformat-dev libavcodec-dev libavfilter-dev libswresample-dev libavutil-dev libsoxr-dev
libjemalloc-dev
libcanberra-dev sound-theme-freedesktop
googletest libgtest-dev libgmock-dev libbenchmark-dev
gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
dbus dbus-x11 ffmpeg espeak-ng xdg-utils
appstream desktop-file-utils fonts-dejavu-core
melt
dpkg-dev lintian
"

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
else
    SUDO="sudo"
fi

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done

if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    $SUDO apt-get update -q
    # shellcheck disable=SC2086
    $SUDO apt-get install -y -q --no-install-recommends $missing
fi
