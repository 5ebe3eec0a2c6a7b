#!/bin/sh
# Builds Sorvane twice (warnings as errors; then with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the whole test suite in each build; then builds the
# Debian package, installs it, runs the installed program and removes it again.
set -eu
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
generator="-G Ninja"

run_suite() {
    dir=$1
    shift
    cmake -S . -B "$dir" $generator -DSORVANE_WERROR=ON "$@"
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

run_suite build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo

ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
LSAN_OPTIONS="suppressions=$(pwd)/tests/support/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    run_suite build/sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DSORVANE_SANITIZE=ON -DSORVANE_BUILD_BENCH=OFF

echo "All tests passed in the normal and the sanitizer build."

./scripts/package-test.sh
