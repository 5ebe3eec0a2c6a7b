#!/bin/sh
# Builds Sorvane twice (warnings as errors; then with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in each build; then runs
# each fuzz target for a minute (scripts/fuzz.sh); then builds the Debian package,
# installs it, runs the installed program and removes it again. The two builds are the
# "release" and "sanitize" presets of CMakePresets.json.
set -eu
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)

run_suite() {
    cmake --preset "$1"
    cmake --build --preset "$1" -j "$jobs"
    ctest --preset "$1" -j "$jobs"
}

run_suite release
run_suite sanitize

# A short run of each fuzz target (the kept inputs already ran as tests in both builds).
./scripts/fuzz.sh 60

echo "All tests passed in the normal and the sanitizer build, and the fuzz targets held."

./scripts/package-test.sh
