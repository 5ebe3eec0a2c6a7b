#pragma once
// Sound whose channels have no positions FFmpeg's resampler can mix: the tracks of a field
// recorder or a mixing desk, one a microphone (often beside the desk's own stereo mix), in
// a WAV file that names no positions for them, or names the first positions of the list
// one a track. Each channel then counts alike: in the mix that is measured, and in both
// channels of the stereo that a shortened copy is written in (no encoder takes such a
// layout). Internal to platform/media/.

extern "C" {
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace sorvane::media {

// Channels without positions beyond this many (7.1) are not given the standard layout of
// their count: FFmpeg has none for most counts, and those it has (16 channels, 22.2)
// leave half the channels out of a mix.
inline constexpr int kMostNamedChannels = 8;

// Whether `layout` names no positions for its channels, more than kMostNamedChannels.
[[nodiscard]] inline bool unnamedLayout(const AVChannelLayout& layout) {
    return layout.order != AV_CHANNEL_ORDER_NATIVE && layout.nb_channels > kMostNamedChannels;
}

// `channels` channels without positions.
[[nodiscard]] inline AVChannelLayout unnamedChannels(int channels) {
    AVChannelLayout layout{};
    layout.order = AV_CHANNEL_ORDER_UNSPEC;
    layout.nb_channels = channels;
    return layout;
}

// The layout of `channels` channels whose file names no positions for them, as one track
// is mixed and written: the standard layout of their count, up to kMostNamedChannels; more
// stay without positions.
[[nodiscard]] inline AVChannelLayout layoutForUnnamed(int channels) {
    if (channels > kMostNamedChannels) {
        return unnamedChannels(channels);
    }
    AVChannelLayout layout{};
    av_channel_layout_default(&layout, channels);
    return layout;
}

// `layout`'s channel mask; 0 for one that names no positions.
[[nodiscard]] inline std::uint64_t maskOf(const AVChannelLayout& layout) {
    return layout.order == AV_CHANNEL_ORDER_NATIVE ? layout.u.mask : 0;
}

// The weights of `in` channels in the one channel that is measured: each a stereo
// channel's in mono, so that one microphone's track reads as a stereo recording of it would.
[[nodiscard]] inline std::vector<double> measuredMix(int in) {
    return std::vector<double>(static_cast<std::size_t>(in), M_SQRT1_2);
}

// The mixing matrix, row by row, of `in` channels into each of `out` channels of a
// shortened copy: each at 1 / sqrt(in), so that tracks that carry the same sound (a desk's
// mix beside its microphones' tracks) add up to about that sound's level, not to several
// times it (and past full scale).
[[nodiscard]] inline std::vector<double> writtenMix(int in, int out) {
    return std::vector<double>(static_cast<std::size_t>(in) * static_cast<std::size_t>(out),
                               1.0 / std::sqrt(static_cast<double>(std::max(in, 1))));
}

} // namespace sorvane::media
