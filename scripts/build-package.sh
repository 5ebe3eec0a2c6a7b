#!/bin/sh
# Builds the Debian package of Sorvane: a release build with Debian's hardening flags,
# packed by CPack into build/package/sorvane_<version>_<arch>.deb. Prints the package's
# path as its last line.
set -eu
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
dir=build/package

# The compiler and linker flags every Debian package is built with (fortified calls,
# stack protector, read-only relocations bound at start).
export DEB_BUILD_MAINT_OPTIONS="hardening=+all"
CPPFLAGS=$(dpkg-buildflags --get CPPFLAGS)
CFLAGS="$(dpkg-buildflags --get CFLAGS) $CPPFLAGS"
CXXFLAGS="$(dpkg-buildflags --get CXXFLAGS) $CPPFLAGS"
LDFLAGS=$(dpkg-buildflags --get LDFLAGS)
export CFLAGS CXXFLAGS LDFLAGS

# A package build starts from a fresh configuration so no earlier flags or options linger.
rm -rf "$dir"
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCH=OFF
cmake --build "$dir" -j "$jobs"
(cd "$dir" && cpack -G DEB)

arch=$(dpkg --print-architecture)
deb=$(ls "$dir"/sorvane_*_"$arch".deb)
echo "$deb"
