#pragma once
// Float sound can hold infinities and NaNs (a damaged file, a faulty recorder); the
// resampler's filter would spread one over every level it reaches, and the AAC encoder
// refuses them. Internal to platform/media/.

#include <cmath>

extern "C" {
#include <libavcodec/codec_id.h>
}

namespace sorvane::media {

// Whether a codec's sound is float samples as the file holds them, which can then be
// infinities and NaNs; what a decoder of compressed sound makes is always a number.
[[nodiscard]] inline bool holdsRawFloat(AVCodecID codec) {
    switch (codec) {
    case AV_CODEC_ID_PCM_F16LE:
    case AV_CODEC_ID_PCM_F24LE:
    case AV_CODEC_ID_PCM_F32BE:
    case AV_CODEC_ID_PCM_F32LE:
    case AV_CODEC_ID_PCM_F64BE:
    case AV_CODEC_ID_PCM_F64LE:
        return true;
    default:
        return false;
    }
}

// `x` where it is a number, else silence: such a sample is damage, not sound (taken as
// full scale, an infinity would click in the shortened copy and fill a pause).
[[nodiscard]] inline float finiteSample(float x) {
    return std::isfinite(x) ? x : 0.0f;
}

} // namespace sorvane::media
