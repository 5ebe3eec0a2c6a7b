#!/bin/sh
# Reads the include lines of Sorvane's sources under ROOT (default: the current folder)
# and fails, naming each offending line, when one crosses a layer it must not:
#  - nothing below app/ (the entry point) includes from app/;
#  - model/ includes only from model/ and the standard library;
#  - model/, engine/, platform/media/ and platform/memory/ include no Qt;
#  - only platform/media/ (and its own tests) includes libav, libswresample or libsoxr;
#  - platform/media/ builds no user-facing texts, so it does not include the
#    localization table.
set -u
root=${1:-.}
cd "$root" || exit 2

status=0

# includes DIRS... : every include line of the C++ sources in DIRS, as file:line:text.
includes() {
    for dir in "$@"; do
        [ -d "$dir" ] || continue
        find "$dir" \( -name '*.cpp' -o -name '*.h' \) -print0 |
            xargs -0 -r grep -Hn -E '^[[:space:]]*#[[:space:]]*include'
    done
}

# refuse RULE PATTERN DIRS... : reports include lines of DIRS matching PATTERN.
refuse() {
    rule=$1
    pattern=$2
    shift 2
    found=$(includes "$@" | grep -E "$pattern")
    if [ -n "$found" ]; then
        printf '%s:\n%s\n' "$rule" "$found"
        status=1
    fi
}

below_app="model engine jobs platform batch workflow prefs ui"
refuse "nothing below app/ includes app/" '#[[:space:]]*include[[:space:]]*"app/' $below_app
refuse "model/ includes only model/ and the standard library" \
    '#[[:space:]]*include[[:space:]]*("([^m]|m[^o]|mo[^d]|mod[^e]|mode[^l]|model[^/])|<Q|<lib)' model
refuse "no Qt in model/, engine/, platform/media/ and platform/memory/" \
    '#[[:space:]]*include[[:space:]]*<Q' model engine platform/media platform/memory
refuse "no libav outside platform/media/" '#[[:space:]]*include[[:space:]]*<(lib(av|sw)|soxr\.h)' \
    model engine jobs batch workflow prefs ui app bench \
    $(find platform -mindepth 1 -maxdepth 1 -type d ! -name media 2>/dev/null) \
    $(find tests -mindepth 1 -maxdepth 1 -type d ! -name media 2>/dev/null)
refuse "platform/media/ builds no user texts" \
    '#[[:space:]]*include[[:space:]]*"model/Localization\.h"' platform/media

exit $status
