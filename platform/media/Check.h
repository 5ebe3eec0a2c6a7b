#pragma once
// check(): turns a negative FFmpeg result into a MediaError carrying FFmpeg's text, and
// passes any other result through. Internal to platform/media/.

#include "platform/media/FfmpegPtr.h"
#include "platform/media/MediaError.h"

namespace sorvane::media {

inline int check(int result) {
    if (result < 0) {
        throw MediaError{errorText(result)};
    }
    return result;
}

} // namespace sorvane::media
