#!/bin/sh
# Renders every state of the window (welcome, analysing, its waveform growing, ready,
# the pause list, saving, failed with its details, a zoomed timeline, a pause under the
# keyboard, the File menu, the shortcut sheet, the focus ring on a button, a slider and
# a preset, done, failed, a batch running and finished, the About panel, the pause
# handling settings, a window shortening its pauses, and a real video showing its first
# picture before Play, made with ffmpeg and shown by GStreamer) to PNG files, offscreen
# and without a user. Usage: scripts/render-states.sh [build folder]  (default: build)
# The images land in <build folder>/renders/, and the same states under a dark palette in
# <build folder>/renders/dark/.
set -eu
cd "$(dirname "$0")/.."
build=${1:-build}
cmake -S . -B "$build" -G Ninja >/dev/null
cmake --build "$build" --target sorvane_render_states
QT_QPA_PLATFORM=offscreen "$build/tests/ui/sorvane_render_states" "$build/renders" 2>/dev/null
QT_QPA_PLATFORM=offscreen "$build/tests/ui/sorvane_render_states" "$build/renders/dark" --dark \
    2>/dev/null
