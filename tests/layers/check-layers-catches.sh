#!/bin/sh
# The layering check itself: a clean tree passes, and each kind of crossing, alone in
# an otherwise clean tree, makes it fail.
set -u
checker=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0

# tree NAME FILE LINE: a clean tree with LINE added to FILE.
tree() {
    dir="$scratch/$1"
    mkdir -p "$dir/model" "$dir/engine" "$dir/platform/media" "$dir/platform/files" \
        "$dir/ui" "$dir/app" "$dir/tests/media" "$dir/tests/ui"
    printf '#include "model/Records.h"\n#include <vector>\n' >"$dir/model/A.h"
    printf '#include "platform/media/MediaInput.h"\n' >"$dir/engine/B.cpp"
    printf '#include <libavformat/avformat.h>\n' >"$dir/platform/media/C.cpp"
    printf '#include <libavutil/display.h>\n' >"$dir/tests/media/D.cpp"
    printf '#include <QWidget>\n#include "workflow/AppModel.h"\n' >"$dir/ui/E.cpp"
    printf '#include "app/Launch.h"\n#include "ui/AppScene.h"\n' >"$dir/app/F.cpp"
    if [ -n "$2" ]; then
        mkdir -p "$dir/$(dirname "$2")"
        printf '%s\n' "$3" >>"$dir/$2"
    fi
    echo "$dir"
}

expect() {
    want=$1
    name=$2
    sh "$checker" "$(tree "$name" "$3" "$4")" >/dev/null
    got=$?
    if [ "$want" = pass ] && [ $got -ne 0 ] || [ "$want" = fail ] && [ $got -eq 0 ]; then
        echo "FAIL: $name: expected the check to $want"
        failures=$((failures + 1))
    fi
}

expect pass clean "" ""
expect fail ui-includes-app ui/X.cpp '#include "app/Launch.h"'
expect fail workflow-includes-app workflow/X.h '#  include "app/DesktopApp.h"'
expect fail model-includes-engine model/X.cpp '#include "engine/TambleError.h"'
expect fail model-includes-qt model/X.h '#include <QString>'
expect fail engine-includes-qt engine/X.cpp '#include <QObject>'
expect fail media-includes-qt platform/media/X.cpp '#include <QFile>'
expect fail memory-includes-qt platform/memory/X.cpp '#include <QFile>'
expect fail engine-includes-libav engine/X.cpp '#include <libavcodec/avcodec.h>'
expect fail files-include-libav platform/files/X.cpp '#include <libswresample/swresample.h>'
expect fail ui-test-includes-libav tests/ui/X.cpp '#include <libavutil/avutil.h>'
expect fail engine-includes-soxr engine/Y.cpp '#include <soxr.h>'
expect fail media-includes-l10n platform/media/X.cpp '#include "model/Localization.h"'

[ $failures -eq 0 ]
