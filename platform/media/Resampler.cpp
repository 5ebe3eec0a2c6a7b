/*
 * Wraps a SwrContext that is set up once for a fixed pair of formats, then used for each block of
 * sound.
 */
#include "platform/media/Resampler.h"

#include "platform/media/Check.h"

namespace sorvane::media {

Resampler::Resampler(const SoundFormat& from, const SoundFormat& to) : m_from{from}, m_to{to} {
    SwrContext* raw = nullptr;
    // FFmpeg 5.1 takes the layouts without const; it only reads them.
    AVChannelLayout outLayout = to.layout;
    AVChannelLayout inLayout = from.layout;
    check(swr_alloc_set_opts2(&raw, &outLayout, to.format, to.sampleRate, &inLayout, from.format,
                              from.sampleRate, 0, nullptr));
    // Ownership is taken before swr_init(), so the context is freed if that fails and check()
    // throws.
    m_context.reset(raw);
    check(swr_init(m_context.get()));
}

int Resampler::capacityFor(int count) const {
    // Includes samples still held inside the context, so the result can exceed what `count` alone
    // would give.
    return swr_get_out_samples(m_context.get(), count);
}

int Resampler::convert(std::uint8_t* const* out, int capacity, const std::uint8_t* const* in,
                       int count) {
    const int n = swr_convert(m_context.get(), const_cast<std::uint8_t**>(out), capacity,
                              const_cast<const std::uint8_t**>(in), count);
    check(n);
    return n;
}

} // namespace sorvane::media
