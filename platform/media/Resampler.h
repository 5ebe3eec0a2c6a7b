#pragma once
// libswresample converting sound between sample formats, rates and channel layouts.
// Owns its context. One thread at a time. Internal to platform/media/. Throws MediaError.

#include "platform/media/FfmpegPtr.h"

namespace sorvane::media {

struct SoundFormat {
    AVSampleFormat format{AV_SAMPLE_FMT_NONE};
    int sampleRate{0};
    AVChannelLayout layout{};

    [[nodiscard]] bool sameAs(const SoundFormat& other) const {
        return format == other.format && sampleRate == other.sampleRate &&
               av_channel_layout_compare(&layout, &other.layout) == 0;
    }
};

class Resampler {
public:
    Resampler(const SoundFormat& from, const SoundFormat& to);

    // At most how many samples the next convert() of `count` input samples gives.
    [[nodiscard]] int capacityFor(int count) const;
    // Converts `count` samples (none: drain what is buffered) into `out`, which has room
    // for `capacity`. Returns the number of samples written.
    [[nodiscard]] int convert(std::uint8_t* const* out, int capacity, const std::uint8_t* const* in,
                              int count);

    [[nodiscard]] const SoundFormat& from() const { return m_from; }

private:
    SoundFormat m_from;
    SoundFormat m_to;
    SwrContextPtr m_context;
};

} // namespace sorvane::media
