#pragma once
// The libavfilter graph that turns decoded audio into the measuring format: one abuffer
// per input stream, amix when there is more than one (summed, not scaled down), then
// aresample to 16000 Hz and aformat to mono 32-bit float, into an abuffersink.
// With several inputs, each first has its timestamps honoured (gaps are filled with
// silence, and an input that starts late is padded from `firstSample`) before they are
// mixed. One input is mixed down to one channel and resampled as it comes, by libsoxr (the
// resampler behind aresample's soxr engine, with the same filter) driven directly rather
// than through a filter graph (that spares a frame allocation and copies per frame; mixing
// down first spares filtering each channel): its frames must follow each other without
// gaps (the reader places them so), and the output is then the same whether the reading
// began at the start or at any whole second, once the filter has settled.
// Either way sample n of the output is the moment n / 16000 s of the recording.
// Owns the graph and its filters. One thread at a time.
// Internal to platform/media/.

#include "platform/media/FfmpegPtr.h"

#include <bit>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

struct soxr;

namespace sorvane::media {

inline constexpr int kMixSampleRate = 16000;

// The sample rates an input may have. Below, a few bytes could claim hours of sound (and
// as many hours of work); above, no real recording goes.
inline constexpr int kMinInputRate = 1000;
inline constexpr int kMaxInputRate = 768000;

[[nodiscard]] constexpr bool acceptedRate(int rate) {
    return rate >= kMinInputRate && rate <= kMaxInputRate;
}

// What one input delivers; frames with other properties need a new graph.
struct MixInput {
    AVRational timeBase{1, 1};
    int sampleRate{0};
    AVSampleFormat format{AV_SAMPLE_FMT_NONE};
    std::uint64_t channelMask{0}; // 0: channels without positions (UnnamedChannels.h)
    int channels{0};              // how many of those

    // The properties of `frame`, whose layout normalizeLayout() has made a channel mask or
    // channels without positions.
    [[nodiscard]] static MixInput of(const AVFrame& frame, AVRational timeBase);
    [[nodiscard]] bool matches(const AVFrame& frame) const;
    [[nodiscard]] int channelCount() const {
        return channelMask != 0 ? std::popcount(channelMask) : channels;
    }
};

// Gives a frame whose channels carry no names (or a custom order) the default layout for
// its channel count, so that the resampler knows how to mix it down. Of `oneTrack` (the
// frame goes to a graph of one input), more such channels than kMostNamedChannels stay
// without positions (see layoutForUnnamed(): that input mixes them alike); a graph of
// several takes the default layout only. False when there is no layout (no channels, or
// too many for a default one), or the frame's rate is not accepted.
[[nodiscard]] bool normalizeLayout(AVFrame& frame, bool oneTrack);

// Whether `format` is 32-bit float sound, packed or planar: what ChannelMix mixes.
[[nodiscard]] inline bool isFloatSound(AVSampleFormat format) {
    return format == AV_SAMPLE_FMT_FLT || format == AV_SAMPLE_FMT_FLTP;
}

// Float sound of several channels mixed down to one, as FFmpeg's resampler mixes float
// sound (centre and surrounds at -3 dB, no LFE), in one pass over the samples; channels
// it cannot mix (without positions, or in a layout it has no mix for) count alike.
class ChannelMix {
public:
    // The mix of frames of `format` and `channelMask` (0: `channels` without positions);
    // none where there is nothing to mix here: one channel of float (the same in memory
    // planar or not), or sound that is not float (FFmpeg's resampler converts and mixes
    // that). Throws MediaError.
    [[nodiscard]] static std::optional<ChannelMix> of(AVSampleFormat format,
                                                      std::uint64_t channelMask, int channels);
    // Mixes `count` samples of `samples` (the frame's extended_data) into `out`.
    void apply(const std::uint8_t* const* samples, int count, float* out) const;

private:
    // The weight of each channel of `channelMask` (0: `channels` without positions) in the
    // mix. Throws MediaError.
    [[nodiscard]] static std::vector<float> weights(std::uint64_t channelMask, int channels);

    std::vector<float> m_weights;
    bool m_planar{false};
};

class MixGraph {
public:
    // Builds and configures the graph. `firstSample` is the output sample (at 16 kHz) that
    // the first input sample stands for: 0 for a new reading. Throws MediaError.
    [[nodiscard]] static std::unique_ptr<MixGraph> create(const std::vector<MixInput>& inputs,
                                                          std::int64_t firstSample);

    // Hands `frame` to input `input`; the graph takes over its data and `frame` is left
    // empty. A null frame ends that input. Returns 0 or an AVERROR.
    [[nodiscard]] int add(std::size_t input, AVFrame* frame);
    // The next mixed frame: 0, AVERROR(EAGAIN) (give more input), AVERROR_EOF or an error.
    [[nodiscard]] int pull(AVFrame* frame);

    [[nodiscard]] std::size_t inputCount() const { return m_resampler ? 1 : m_sources.size(); }

    // One input of raw float sound (see holdsRawFloat): its infinities and NaNs are
    // measured as silence rather than spoil every level the resampler's filter reaches.
    void measureNonFiniteAsSilence() { m_nonFiniteAsSilence = true; }

private:
    MixGraph() = default;
    // One input: resamples `count` samples (none: drains) into frames of m_converted.
    int convert(const std::uint8_t* const* samples, int count);
    // An empty frame of the pool's length, for the resampler to fill.
    [[nodiscard]] FramePtr outputFrame();

    // One input: float sound mixed down by m_mix, other sample formats by m_downmix; then
    // the resampler itself, and what it gave that has not been pulled.
    struct SoxrDeleter {
        void operator()(soxr* s) const;
    };
    MixInput m_input;
    std::optional<ChannelMix> m_mix;
    SwrContextPtr m_downmix;
    std::vector<float> m_mono;
    bool m_nonFiniteAsSilence{false};
    std::unique_ptr<soxr, SoxrDeleter> m_resampler;
    BufferPoolPtr m_pool;
    std::deque<FramePtr> m_converted;
    std::vector<FramePtr> m_shells; // emptied frames, to be filled again
    bool m_drained{false};
    // Several inputs: the filter graph.
    FilterGraphPtr m_graph;
    std::vector<AVFilterContext*> m_sources; // owned by m_graph
    AVFilterContext* m_sink{nullptr};        // owned by m_graph
};

} // namespace sorvane::media
