#!/bin/sh
# Builds Sorvane (the "release" preset), checks it with its self-test, makes a sample recording (speech with
# pauses, spoken by espeak-ng) and shortens it with the command-line mode.
set -eu
cd "$(dirname "$0")/.."

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release
cmake --build --preset release -j "$jobs" --target sorvane

./build/release/sorvane --selftest

sample=build/sample
mkdir -p "$sample"
i=0
for sentence in \
    "Welcome to this short recording." \
    "After this sentence comes a long pause." \
    "And here we are again, a little later." \
    "Sorvane cuts the pauses out of spoken recordings."; do
    espeak-ng -w "$sample/part$i.wav" "$sentence"
    i=$((i + 1))
done
ffmpeg -loglevel error -y \
    -i "$sample/part0.wav" -i "$sample/part1.wav" -i "$sample/part2.wav" -i "$sample/part3.wav" \
    -filter_complex "[0]apad=pad_dur=1.5[a];[1]apad=pad_dur=3[b];[2]apad=pad_dur=2[c];[a][b][c][3]concat=n=4:v=0:a=1" \
    "$sample/talk.wav"

echo
echo "Shortening $sample/talk.wav:"
./build/release/sorvane --cli "$sample/talk.wav" "$sample/talk_shortened.m4a"
echo
echo "Start the window with: ./build/release/sorvane"
echo "or open the sample in it: ./build/release/sorvane --open $sample/talk.wav"
