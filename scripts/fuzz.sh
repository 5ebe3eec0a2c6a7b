#!/bin/sh
# Builds the fuzz targets with clang and libFuzzer (with AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs each for SECONDS (default 60), both at once.
# Seeds: small recordings of every accepted kind made now with ffmpeg, and the kept
# inputs of tests/fuzz/corpus/<target>/. An input that crashes a target, hangs it or
# makes it run out of memory is copied into tests/fuzz/corpus/<target>/ (commit it: it
# then stays a test in every build) and the script fails.
#
# usage: scripts/fuzz.sh [SECONDS]
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
jobs=$(nproc 2>/dev/null || echo 2)
targets="fuzz_open_recording fuzz_export_plan"

cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DSORVANE_FUZZ=ON -DSORVANE_BUILD_TESTS=OFF -DSORVANE_BUILD_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build build/fuzz -j "$jobs" --target $targets

work=$(mktemp -d "${TMPDIR:-/tmp}/sorvane-fuzz-XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# Recordings like the test fixtures: a tone, a pause and a tone, in each container.
seeds="$work/seeds"
mkdir -p "$seeds"
sound="sine=f=440:d=0.3,apad=pad_dur=0.3[a];sine=f=660:d=0.3[b];[a][b]concat=n=2:v=0:a=1"
for out in talk.wav talk.mp3 talk.m4a talk.aac talk.ogg talk.flac talk.aiff talk.caf talk.mkv; do
    ffmpeg -v error -y -filter_complex "$sound" -ar 8000 -ac 1 "$seeds/$out"
done
ffmpeg -v error -y -f lavfi -i "testsrc=s=32x24:r=5:d=0.8" -filter_complex "$sound" \
    -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -ar 8000 -shortest "$seeds/clip.mp4"
ffmpeg -v error -y -filter_complex "$sound" -ar 8000 -c:a aac \
    -movflags empty_moov+default_base_moof -frag_duration 300000 "$seeds/fragments.m4a"

status=0
pids=""
for target in $targets; do
    corpus="$work/$target"
    mkdir -p "$corpus" "$work/found-$target"
    cp tests/fuzz/corpus/$target/* "$corpus"/ 2>/dev/null || true
    if [ "$target" = fuzz_open_recording ]; then
        cp "$seeds"/* "$corpus"/
    fi
    ASAN_OPTIONS="detect_leaks=0:abort_on_error=0" \
        build/fuzz/tests/fuzz/$target "$corpus" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 \
        -artifact_prefix="$work/found-$target/" >"$work/$target.log" 2>&1 &
    pids="$pids $!"
done
for pid in $pids; do
    wait "$pid" || status=1
done
for target in $targets; do
    tail -n 12 "$work/$target.log"
    for found in "$work/found-$target"/*; do
        [ -e "$found" ] || continue
        mkdir -p "tests/fuzz/corpus/$target"
        kept="tests/fuzz/corpus/$target/$(basename "$found")"
        cp "$found" "$kept"
        echo "$target: kept $kept" >&2
        status=1
    done
done
if [ "$status" -ne 0 ]; then
    echo "A fuzz target failed; the inputs that did it are kept above." >&2
    exit 1
fi
echo "Fuzz targets ran ${seconds}s each without a failure."
