#include "platform/media/Resampler.h"

#include "platform/media/Check.h"
#include "platform/media/UnnamedChannels.h"

#include <vector>

namespace sorvane::media {

Resampler::Resampler(const SoundFormat& from, const SoundFormat& to) : m_from{from}, m_to{to} {
    const int in = from.layout.nb_channels;
    const int out = to.layout.nb_channels;
    // Channels the resampler cannot mix into `to` (without positions, or in a layout it has
    // no mix for) go into every channel of it alike (see UnnamedChannels.h).
    const auto made = [&](bool alike) {
        SwrContext* raw = nullptr;
        // FFmpeg 5.1 takes the layouts without const; it only reads them.
        AVChannelLayout outLayout = to.layout;
        AVChannelLayout inLayout = from.layout;
        check(swr_alloc_set_opts2(&raw, &outLayout, to.format, to.sampleRate, &inLayout,
                                  from.format, from.sampleRate, 0, nullptr));
        SwrContextPtr context{raw};
        if (alike) {
            const std::vector<double> matrix = writtenMix(in, out);
            check(swr_set_matrix(raw, matrix.data(), in));
        }
        return context;
    };
    const bool remixed = av_channel_layout_compare(&from.layout, &to.layout) != 0;
    m_context = made(remixed && from.layout.order != AV_CHANNEL_ORDER_NATIVE);
    int r = swr_init(m_context.get());
    if (r < 0 && remixed) {
        m_context = made(true);
        r = swr_init(m_context.get());
    }
    check(r);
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
