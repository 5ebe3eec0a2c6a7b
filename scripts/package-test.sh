#!/bin/sh
# Builds the Debian package, checks it with lintian, installs it with apt-get (so its
# dependencies must resolve), runs the installed program (self-test, the command line on
# a spoken recording made here, a short start of the window), checks that the launcher
# entry and the AppStream file are where desktops look for them, and removes the package
# again. Installing needs root or sudo; without either the test is skipped.
set -eu
cd "$(dirname "$0")/.."

if [ "$(id -u)" -eq 0 ]; then
    SUDO=""
elif command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
else
    echo "package test skipped: installing the package needs root or sudo, and neither is available"
    exit 0
fi

fail() {
    echo "package test failed: $*" >&2
    exit 1
}

deb=$(./scripts/build-package.sh | tail -n 1)
[ -f "$deb" ] || fail "no package was built"
version=$(dpkg-deb -f "$deb" Version)
echo "Built $deb ($(stat -c %s "$deb") bytes)"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"

# lintian fails on errors only; its warnings are printed for the reader.
lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian reports errors"

work=$(mktemp -d)
installed=""
cleanup() {
    if [ -n "$installed" ]; then
        echo "Removing the package"
        $SUDO dpkg --purge sorvane >/dev/null || echo "could not remove the sorvane package" >&2
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The package holds exactly what `cmake --install` installs (manual pages compressed),
# plus the Debian documents.
DESTDIR="$work/staged" cmake --install build/package --prefix /usr >/dev/null
(cd "$work/staged" && find . ! -type d) | sed 's|^\.||' |
    awk '/^\/usr\/share\/man\// && !/\.gz$/ { $0 = $0 ".gz" } { print }' | sort >"$work/installed.list"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\.||' | sort >"$work/packed.list"
for doc in copyright changelog.gz; do
    grep -qx "/usr/share/doc/sorvane/$doc" "$work/packed.list" || fail "the package has no $doc"
done
if ! diff -u "$work/installed.list" "$work/packed.list"; then
    fail "the package and \`cmake --install\` hold different files"
fi

if dpkg-query -W -f='${Status}' sorvane 2>/dev/null | grep -q "install ok installed"; then
    echo "A sorvane package is already installed; it is replaced by this build and then removed"
fi
# The installed program is the machine's, not this build's: a second package test running
# at the same time (another checkout) waits here until this one has removed its package.
exec 9>/tmp/sorvane-package-test.lock
flock 9
installed=yes
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    -o DPkg::Lock::Timeout=300 \
    --reinstall "$(realpath "$deb")" || fail "apt-get could not install the package"
[ "$(dpkg-query -W -f='${Version}' sorvane)" = "$version" ] || fail "version $version is not the installed one"

program=/usr/bin/sorvane
[ -x "$program" ] || fail "$program is missing"
if ldd "$program" | grep "not found"; then
    fail "$program needs libraries that are not installed"
fi

for f in /usr/share/applications/org.sorvane.Sorvane.desktop \
    /usr/share/metainfo/org.sorvane.Sorvane.metainfo.xml \
    /usr/share/icons/hicolor/scalable/apps/org.sorvane.Sorvane.svg; do
    [ -f "$f" ] || fail "$f is missing"
done
desktop-file-validate /usr/share/applications/org.sorvane.Sorvane.desktop ||
    fail "the installed launcher entry is not valid"
appstreamcli validate --no-net /usr/share/metainfo/org.sorvane.Sorvane.metainfo.xml ||
    fail "the installed AppStream file is not valid"
grep -q "<release version=\"$version\"" /usr/share/metainfo/org.sorvane.Sorvane.metainfo.xml ||
    fail "the AppStream file does not name release $version"

[ "$("$program" --version)" = "sorvane $version" ] || fail "--version does not name release $version"

echo "Running $program --selftest"
"$program" --selftest || fail "the installed self-test failed"

# A spoken recording with two long pauses, shortened by the installed command line.
espeak-ng -w "$work/a.wav" "This recording was made for the package test."
espeak-ng -w "$work/b.wav" "After a long pause it goes on, and then it ends."
ffmpeg -loglevel error -y -i "$work/a.wav" -i "$work/b.wav" -filter_complex \
    "[0]apad=pad_dur=2.5[a];[a][1]concat=n=2:v=0:a=1,apad=pad_dur=2" "$work/talk.wav"
echo "Running $program --cli on a spoken recording"
"$program" --cli "$work/talk.wav" "$work/talk.m4a" || fail "the installed command line failed"
seconds() {
    ffprobe -v error -show_entries format=duration -of default=noprint_wrappers=1:nokey=1 "$1"
}
awk -v before="$(seconds "$work/talk.wav")" -v after="$(seconds "$work/talk.m4a")" \
    'BEGIN { exit !(after > 1 && after < before - 2) }' ||
    fail "the shortened copy does not lack the pauses"

# The window, started offscreen with its own home, runtime and no session bus, so it
# neither meets a running Sorvane nor touches the user's settings; it must still be
# running when it is stopped after a few seconds.
mkdir -m 700 "$work/home" "$work/runtime"
status=0
env HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share" \
    XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/runtime" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" QT_QPA_PLATFORM=offscreen \
    timeout 5 "$program" --open "$work/talk.wav" >"$work/window.log" 2>&1 || status=$?
if [ "$status" -ne 124 ]; then
    cat "$work/window.log" >&2
    fail "the installed window ended by itself (status $status)"
fi

cleanup
installed=""
trap - EXIT
[ ! -e "$program" ] || fail "$program is still there after removing the package"
echo "Package test passed: sorvane $version built, installed, run and removed"
