#include "platform/media/MixGraph.h"

#include "platform/media/Check.h"
#include "platform/media/FiniteSample.h"
#include "platform/media/UnnamedChannels.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
#include <libswresample/swresample.h>
}

#include <soxr.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace sorvane::media {

namespace {

// The resampler: SoX's (libsoxr, which FFmpeg's resampler drives) with its pass band
// reaching 99.5 % of the lower of the two Nyquist frequencies and a steep stop band above.
// A level is the power of everything below 8 kHz, and a shorter filter, or one whose pass
// band ends earlier, reads broadband sound (noise, fricatives) low: FFmpeg's own filter at
// 8 taps loses 0.7 dB of white noise, at its default 32 taps and 97 % still 0.3 dB. This one
// stays within a few hundredths of a decibel at every common rate, for little more work.
constexpr const char* kResample =
    "aresample=osr=16000:ochl=mono:osf=flt:resampler=soxr:cutoff=0.995";
// The same filter on libsoxr driven directly: its high-quality recipe at 20 bits, the pass
// band's end as above, the stop band from the Nyquist frequency (the settings aresample
// gives it).
constexpr double kCutoff = 0.995;
constexpr double kPrecision = 20.0;

// The directly driven resampler's frames come from a pool of buffers this long (in output
// samples, 0.5 s).
constexpr int kPooledSamples = 8192;
constexpr const char* kFormat = "aformat=sample_fmts=flt:sample_rates=16000:channel_layouts=mono";

const AVChannelLayout kMonoLayout = AV_CHANNEL_LAYOUT_MONO;

std::string sourceArgs(const MixInput& in) {
    // A damaged stream can leave its decoder without a sample format.
    const char* format = av_get_sample_fmt_name(in.format);
    if (format == nullptr) {
        fail(AVERROR_INVALIDDATA);
    }
    return "time_base=" + std::to_string(in.timeBase.num) + "/" + std::to_string(in.timeBase.den) +
           ":sample_rate=" + std::to_string(in.sampleRate) + ":sample_fmt=" + format +
           ":channel_layout=0x" + [&] {
               char hex[17];
               std::snprintf(hex, sizeof hex, "%llx",
                             static_cast<unsigned long long>(in.channelMask));
               return std::string{hex};
           }();
}

// The filter chain between the sources in0.. and the sink out. Every input aligns itself
// to its timestamps (async=1: fill gaps with silence, trim overlaps; first_pts pads a late
// start).
std::string description(const std::vector<MixInput>& inputs, std::int64_t firstSample) {
    const std::size_t n = inputs.size();
    // The resampler counts first_pts in samples of its input.
    const auto firstPts = [&](const MixInput& in) {
        return ":first_pts=" +
               std::to_string(av_rescale(firstSample, in.sampleRate, kMixSampleRate));
    };
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        text += "[in" + std::to_string(i) + "]aresample=async=1" + firstPts(inputs[i]) + "[m" +
                std::to_string(i) + "];";
    }
    for (std::size_t i = 0; i < n; ++i) {
        text += "[m" + std::to_string(i) + "]";
    }
    text += "amix=inputs=" + std::to_string(n) +
            ":duration=longest:dropout_transition=0:normalize=0," + kResample + "," + kFormat +
            "[out]";
    return text;
}

} // namespace

MixInput MixInput::of(const AVFrame& frame, AVRational timeBase) {
    return {.timeBase = timeBase,
            .sampleRate = frame.sample_rate,
            .format = static_cast<AVSampleFormat>(frame.format),
            .channelMask = maskOf(frame.ch_layout),
            .channels = frame.ch_layout.nb_channels};
}

bool MixInput::matches(const AVFrame& frame) const {
    return frame.sample_rate == sampleRate && frame.format == format &&
           (frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE || unnamedLayout(frame.ch_layout)) &&
           maskOf(frame.ch_layout) == channelMask && frame.ch_layout.nb_channels == channelCount();
}

bool normalizeLayout(AVFrame& frame, bool oneTrack) {
    if (frame.ch_layout.order != AV_CHANNEL_ORDER_NATIVE) {
        const int channels = frame.ch_layout.nb_channels;
        av_channel_layout_uninit(&frame.ch_layout);
        if (oneTrack && channels > 0) {
            frame.ch_layout = layoutForUnnamed(channels);
            if (unnamedLayout(frame.ch_layout)) {
                return acceptedRate(frame.sample_rate);
            }
        } else if (channels > 0) {
            av_channel_layout_default(&frame.ch_layout, channels);
        }
    }
    return frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE && frame.ch_layout.u.mask != 0 &&
           acceptedRate(frame.sample_rate);
}

std::unique_ptr<MixGraph> MixGraph::create(const std::vector<MixInput>& inputs,
                                           std::int64_t firstSample) {
    if (inputs.empty()) {
        fail(AVERROR(EINVAL));
    }
    std::unique_ptr<MixGraph> mix{new MixGraph};
    if (inputs.size() == 1) {
        const MixInput& in = inputs.front();
        if (av_get_sample_fmt_name(in.format) == nullptr) {
            fail(AVERROR_INVALIDDATA);
        }
        AVChannelLayout inLayout{};
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (in.channelMask == 0 && in.channels > kMostNamedChannels) {
            inLayout = unnamedChannels(in.channels);
        } else if (av_channel_layout_from_mask(&inLayout, in.channelMask) < 0) {
            fail(AVERROR(EINVAL));
        }
        // Mixed down to one channel first, at the input's rate, then resampled: the
        // resampler, by far the larger work, then filters one channel rather than each.
        // Float sound (what most decoders give) is mixed here, in one pass over it; other
        // formats by FFmpeg's resampler, which converts them too.
        mix->m_mix = ChannelMix::of(in.format, in.channelMask, in.channelCount());
        if (!mix->m_mix && !isFloatSound(in.format)) {
            // The resampler mixes the channels it knows itself; others count alike.
            const auto downmix = [&](bool alike) {
                SwrContext* down = nullptr;
                check(swr_alloc_set_opts2(&down, &mono, AV_SAMPLE_FMT_FLT, in.sampleRate, &inLayout,
                                          in.format, in.sampleRate, 0, nullptr));
                SwrContextPtr made{down};
                if (alike) {
                    const std::vector<double> matrix = measuredMix(inLayout.nb_channels);
                    check(swr_set_matrix(down, matrix.data(), inLayout.nb_channels));
                }
                return made;
            };
            mix->m_downmix = downmix(in.channelMask == 0 && inLayout.nb_channels > 1);
            if (swr_init(mix->m_downmix.get()) < 0) {
                mix->m_downmix = downmix(inLayout.nb_channels > 1);
                check(swr_init(mix->m_downmix.get()));
            }
        }
        av_channel_layout_uninit(&inLayout);
        soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        quality.precision = kPrecision;
        quality.passband_end = kCutoff;
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        soxr_error_t error = nullptr;
        mix->m_resampler.reset(
            soxr_create(in.sampleRate, kMixSampleRate, 1, &error, &io, &quality, nullptr));
        if (error != nullptr || !mix->m_resampler) {
            fail(AVERROR(ENOMEM));
        }
        mix->m_input = in;
        mix->m_pool.reset(av_buffer_pool_init(kPooledSamples * sizeof(float), nullptr));
        if (!mix->m_pool) {
            fail(AVERROR(ENOMEM));
        }
        return mix;
    }
    mix->m_graph.reset(avfilter_graph_alloc());
    if (!mix->m_graph) {
        fail(AVERROR(ENOMEM));
    }
    AVFilterGraph* graph = mix->m_graph.get();
    graph->nb_threads = 1;

    FilterInOutPtr outputs;
    for (std::size_t i = inputs.size(); i-- > 0;) {
        AVFilterContext* source = nullptr;
        const std::string name = "in" + std::to_string(i);
        if (const int r =
                avfilter_graph_create_filter(&source, avfilter_get_by_name("abuffer"), name.c_str(),
                                             sourceArgs(inputs[i]).c_str(), nullptr, graph);
            r < 0) {
            fail(r);
        }
        FilterInOutPtr link{avfilter_inout_alloc()};
        if (!link) {
            fail(AVERROR(ENOMEM));
        }
        link->name = av_strdup(name.c_str());
        link->filter_ctx = source;
        link->pad_idx = 0;
        link->next = outputs.release();
        outputs = std::move(link);
        mix->m_sources.insert(mix->m_sources.begin(), source);
    }

    if (const int r = avfilter_graph_create_filter(
            &mix->m_sink, avfilter_get_by_name("abuffersink"), "out", nullptr, nullptr, graph);
        r < 0) {
        fail(r);
    }
    FilterInOutPtr sinkLink{avfilter_inout_alloc()};
    if (!sinkLink) {
        fail(AVERROR(ENOMEM));
    }
    sinkLink->name = av_strdup("out");
    sinkLink->filter_ctx = mix->m_sink;
    sinkLink->pad_idx = 0;

    AVFilterInOut* open = sinkLink.release();
    AVFilterInOut* sources = outputs.release();
    const int parsed = avfilter_graph_parse_ptr(graph, description(inputs, firstSample).c_str(),
                                                &open, &sources, nullptr);
    avfilter_inout_free(&open);
    avfilter_inout_free(&sources);
    if (parsed < 0) {
        fail(parsed);
    }
    if (const int r = avfilter_graph_config(graph, nullptr); r < 0) {
        fail(r);
    }
    if (av_buffersink_get_format(mix->m_sink) != AV_SAMPLE_FMT_FLT ||
        av_buffersink_get_sample_rate(mix->m_sink) != kMixSampleRate ||
        av_buffersink_get_channels(mix->m_sink) != 1) {
        fail(AVERROR(EINVAL));
    }
    return mix;
}

int MixGraph::add(std::size_t input, AVFrame* frame) {
    if (!m_resampler) {
        return av_buffersrc_add_frame_flags(m_sources.at(input), frame, 0);
    }
    if (input != 0) {
        return AVERROR(EINVAL);
    }
    if (m_drained) {
        return AVERROR_EOF;
    }
    if (frame == nullptr) {
        int r = 0;
        while ((r = convert(nullptr, 0)) > 0) {
        }
        m_drained = true;
        return r < 0 ? r : 0;
    }
    // As a filter graph's source would: a frame of other properties is refused, never
    // read as if it had the configured ones.
    if (!m_input.matches(*frame)) {
        return AVERROR(EINVAL);
    }
    if (frame->nb_samples <= 0) { // nothing to resample (no samples would mean a drain)
        av_frame_unref(frame);
        return 0;
    }
    const int r = convert(frame->extended_data, frame->nb_samples);
    av_frame_unref(frame);
    return r < 0 ? r : 0;
}

int MixGraph::pull(AVFrame* frame) {
    if (!m_resampler) {
        return av_buffersink_get_frame(m_sink, frame);
    }
    if (m_converted.empty()) {
        return m_drained ? AVERROR_EOF : AVERROR(EAGAIN);
    }
    av_frame_move_ref(frame, m_converted.front().get());
    m_shells.push_back(std::move(m_converted.front()));
    m_converted.pop_front();
    return 0;
}

void MixGraph::SoxrDeleter::operator()(soxr* s) const {
    soxr_delete(s);
}

std::optional<ChannelMix> ChannelMix::of(AVSampleFormat format, std::uint64_t channelMask,
                                         int channels) {
    if (!isFloatSound(format) || channels <= 1) {
        return std::nullopt;
    }
    ChannelMix mix;
    mix.m_weights = weights(channelMask, channels);
    mix.m_planar = format == AV_SAMPLE_FMT_FLTP;
    return mix;
}

std::vector<float> ChannelMix::weights(std::uint64_t channelMask, int channels) {
    const auto even = [](int count) {
        const std::vector<double> row = measuredMix(count);
        return std::vector<float>(row.begin(), row.end());
    };
    if (channelMask == 0) {
        if (channels <= 0) {
            fail(AVERROR(EINVAL));
        }
        return even(channels);
    }
    AVChannelLayout in{};
    const AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
    if (av_channel_layout_from_mask(&in, channelMask) < 0) {
        fail(AVERROR(EINVAL));
    }
    const int named = in.nb_channels;
    // Row 0 (the one output channel) of the matrix is the weights. The resampler's own
    // defaults for float output: centre and surround at -3 dB, no LFE, no limit on the sum
    // of the weights, unit volume. The builder writes a cell past the last row and column
    // it fills, so it gets room for a whole matrix of every channel there can be.
    constexpr int kStride = 64;
    std::vector<double> matrix(static_cast<std::size_t>((kStride + 1) * kStride), 0.0);
    const int built = named <= kStride ? swr_build_matrix2(&in, &mono, M_SQRT1_2, M_SQRT1_2, 0.0,
                                                           INT_MAX, 1.0, matrix.data(), kStride,
                                                           AV_MATRIX_ENCODING_NONE, nullptr)
                                       : AVERROR(EINVAL);
    av_channel_layout_uninit(&in);
    // A layout the builder has no mix for (side left without side right, say: a WAV file
    // that names the first positions of the list, one a track).
    if (built < 0) {
        return even(named);
    }
    return {matrix.begin(), matrix.begin() + named};
}

namespace {

// Four samples, for vector instructions as wide as every x86-64 has (wider ones would be
// split and go through memory).
using Lanes = float __attribute__((vector_size(4 * sizeof(float))));

// out[i] (+)= x[i * step] * w. The planar case (step 1) goes four samples at a time; each
// sample gets the same single product and sum either way.
template <bool kAdd>
void weigh(const float* x, std::size_t step, float w, float* out, std::size_t n) {
    std::size_t i = 0;
    if (step == 1) {
        for (; i + 4 <= n; i += 4) {
            Lanes v;
            std::memcpy(&v, x + i, sizeof v);
            v *= w;
            if constexpr (kAdd) {
                Lanes sum;
                std::memcpy(&sum, out + i, sizeof sum);
                v = sum + v;
            }
            std::memcpy(out + i, &v, sizeof v);
        }
    }
    for (; i < n; ++i) {
        out[i] = kAdd ? out[i] + x[i * step] * w : x[i * step] * w;
    }
}

// out[i] = x[i] * w + y[i] * v, four samples at a time: the two products and their sum
// rounded as weigh() rounds them one channel after the other, in one pass instead of two.
void weighPair(const float* x, float w, const float* y, float v, float* out, std::size_t n) {
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes a;
        Lanes b;
        std::memcpy(&a, x + i, sizeof a);
        std::memcpy(&b, y + i, sizeof b);
        a *= w;
        b *= v;
        a = a + b;
        std::memcpy(out + i, &a, sizeof a);
    }
    for (; i < n; ++i) {
        const float first = x[i] * w;
        const float second = y[i] * v;
        out[i] = first + second;
    }
}

// Whether every one of `n` samples is a number: a product with 0 is 0 for each, NaN for
// an infinity or a NaN (four lanes at a time, one pass, no chain of sums to wait on).
bool allFinite(const float* x, std::size_t n) {
    using Flags = int __attribute__((vector_size(4 * sizeof(int))));
    Flags bad{};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        Lanes v;
        std::memcpy(&v, x + i, sizeof v);
        bad |= v * 0.0f != 0.0f;
    }
    bool any = (bad[0] | bad[1] | bad[2] | bad[3]) != 0;
    for (; i < n; ++i) {
        any = any || !std::isfinite(x[i]);
    }
    return !any;
}

} // namespace

void ChannelMix::apply(const std::uint8_t* const* samples, int count, float* out) const {
    const auto channels = static_cast<int>(m_weights.size());
    const auto n = static_cast<std::size_t>(count);
    // Each sample is 0 plus the weighted channels in order, skipping those of weight 0 (an
    // LFE's NaN must not spoil the mix): the sum the resampler's own mixing makes. Planar
    // sound takes its first two weighted channels in one pass.
    int pending = -1; // a planar channel weighed yet to be added
    bool first = true;
    for (int ch = 0; ch < channels; ++ch) {
        const float w = m_weights[static_cast<std::size_t>(ch)];
        if (w == 0.0f) {
            continue;
        }
        if (m_planar && first && pending < 0) {
            pending = ch;
            continue;
        }
        if (pending >= 0) {
            const auto p = static_cast<std::size_t>(pending);
            weighPair(reinterpret_cast<const float*>(samples[p]), m_weights[p],
                      reinterpret_cast<const float*>(samples[ch]), w, out, n);
            pending = -1;
            first = false;
            continue;
        }
        const auto* x = reinterpret_cast<const float*>(m_planar ? samples[ch] : samples[0]);
        const std::size_t step = m_planar ? 1 : static_cast<std::size_t>(channels);
        if (!m_planar) {
            x += ch;
        }
        if (first) {
            weigh<false>(x, step, w, out, n);
        } else {
            weigh<true>(x, step, w, out, n);
        }
        first = false;
    }
    if (pending >= 0) {
        weigh<false>(reinterpret_cast<const float*>(samples[pending]), 1,
                     m_weights[static_cast<std::size_t>(pending)], out, n);
    } else if (first) {
        std::fill(out, out + n, 0.0f);
    }
}

int MixGraph::convert(const std::uint8_t* const* samples, int count) {
    const float* in = nullptr;
    if (count > 0) {
        if (m_mix || m_downmix) {
            m_mono.resize(static_cast<std::size_t>(count));
            if (m_downmix) {
                auto* mono = reinterpret_cast<std::uint8_t*>(m_mono.data());
                const int mixed = swr_convert(m_downmix.get(), &mono, count,
                                              const_cast<const std::uint8_t**>(samples), count);
                if (mixed < 0) {
                    return mixed;
                }
                count = mixed;
            } else {
                m_mix->apply(samples, count, m_mono.data());
            }
            in = m_mono.data();
        } else {
            in = reinterpret_cast<const float*>(samples[0]);
        }
        const auto n = static_cast<std::size_t>(count);
        if (m_nonFiniteAsSilence && !allFinite(in, n)) {
            if (in != m_mono.data()) {
                m_mono.assign(in, in + n);
            }
            std::transform(m_mono.begin(), m_mono.begin() + count, m_mono.begin(), finiteSample);
            in = m_mono.data();
        }
    }
    // No input asks the resampler for what its filter still holds (the drain); it is
    // given all of the input, in as many calls as its output takes.
    auto left = static_cast<std::size_t>(std::max(count, 0));
    int produced = 0;
    for (;;) {
        FramePtr out = outputFrame();
        if (!out) {
            return AVERROR(ENOMEM);
        }
        std::size_t used = 0;
        std::size_t made = 0;
        if (soxr_process(m_resampler.get(), count == 0 ? nullptr : in, left, &used, out->data[0],
                         kPooledSamples, &made) != nullptr) {
            return AVERROR_EXTERNAL;
        }
        if (made > 0) {
            out->nb_samples = static_cast<int>(made);
            m_converted.push_back(std::move(out));
            produced += static_cast<int>(made);
        } else {
            m_shells.push_back(std::move(out));
        }
        if (count > 0) {
            in += used;
            left -= used;
        }
        // Done once the input is taken and the output did not fill a whole frame; a call
        // that neither took nor gave anything would loop for ever.
        const bool stuck = used == 0 && made == 0;
        if (stuck || (left == 0 && made < static_cast<std::size_t>(kPooledSamples))) {
            break;
        }
    }
    return produced;
}

FramePtr MixGraph::outputFrame() {
    FramePtr out;
    if (!m_shells.empty()) {
        out = std::move(m_shells.back());
        m_shells.pop_back();
        av_frame_unref(out.get());
    } else {
        out.reset(av_frame_alloc());
    }
    if (!out) {
        return nullptr;
    }
    out->format = AV_SAMPLE_FMT_FLT;
    out->sample_rate = kMixSampleRate;
    out->nb_samples = kPooledSamples;
    if (av_channel_layout_copy(&out->ch_layout, &kMonoLayout) < 0) {
        return nullptr;
    }
    out->buf[0] = av_buffer_pool_get(m_pool.get());
    if (out->buf[0] == nullptr) {
        return nullptr;
    }
    out->data[0] = out->buf[0]->data;
    out->extended_data = out->data;
    out->linesize[0] = kPooledSamples * static_cast<int>(sizeof(float));
    return out;
}

} // namespace sorvane::media
