#pragma once
// fail() throws the MediaError for an FFmpeg error code, with FFmpeg's text; check()
// does so for a negative FFmpeg result and passes any other result through.
// Internal to platform/media/.

#include "platform/media/FfmpegPtr.h"
#include "platform/media/MediaError.h"

namespace sorvane::media {

[[noreturn]] inline void fail(int code) {
    throw MediaError{errorText(code)};
}

inline int check(int result) {
    if (result < 0) {
        fail(result);
    }
    return result;
}

} // namespace sorvane::media
