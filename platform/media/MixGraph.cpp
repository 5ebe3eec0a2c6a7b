#include "platform/media/MixGraph.h"

#include "platform/media/Check.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libavutil/rational.h>
}

#include <algorithm>
#include <cstdio>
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
constexpr double kCutoff = 0.995; // the same filter, set on a resampler driven directly

// The directly driven resampler's frames come from a pool of buffers this long (in output
// samples, 0.5 s); a longer frame has a buffer of its own.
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
    // One input arrives already placed on the recording's sample grid (the reader fills
    // gaps and drops overlaps itself), so it goes straight to the resampler: no timestamp
    // compensation, whose output would depend on where the reading began. A reading
    // started at a whole second then gives the samples of a reading from the start.
    if (n == 1) {
        return std::string{"[in0]"} + kResample + "," + kFormat + "[out]";
    }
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
            .channelMask = frame.ch_layout.u.mask};
}

bool MixInput::matches(const AVFrame& frame) const {
    return frame.sample_rate == sampleRate && frame.format == format &&
           frame.ch_layout.order == AV_CHANNEL_ORDER_NATIVE &&
           frame.ch_layout.u.mask == channelMask;
}

bool normalizeLayout(AVFrame& frame) {
    if (frame.ch_layout.order != AV_CHANNEL_ORDER_NATIVE) {
        const int channels = frame.ch_layout.nb_channels;
        av_channel_layout_uninit(&frame.ch_layout);
        if (channels > 0) {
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
        if (av_channel_layout_from_mask(&inLayout, in.channelMask) < 0) {
            fail(AVERROR(EINVAL));
        }
        // Mixed down to one channel first, at the input's rate, then resampled: the
        // resampler, by far the larger work, then filters one channel rather than each.
        // (Asked for both at once, FFmpeg's resampler filters every channel before it mixes.)
        if (inLayout.nb_channels != 1 || in.format != AV_SAMPLE_FMT_FLT) {
            SwrContext* down = nullptr;
            const int made = swr_alloc_set_opts2(&down, &mono, AV_SAMPLE_FMT_FLT, in.sampleRate,
                                                 &inLayout, in.format, in.sampleRate, 0, nullptr);
            mix->m_downmix.reset(down);
            if (made < 0) {
                av_channel_layout_uninit(&inLayout);
                fail(made);
            }
            check(swr_init(down));
        }
        av_channel_layout_uninit(&inLayout);
        SwrContext* raw = nullptr;
        const int made = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, kMixSampleRate, &mono,
                                             AV_SAMPLE_FMT_FLT, in.sampleRate, 0, nullptr);
        mix->m_resampler.reset(raw);
        check(made);
        check(av_opt_set(raw, "resampler", "soxr", 0));
        check(av_opt_set_double(raw, "cutoff", kCutoff, 0));
        check(swr_init(raw));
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
    m_converted.pop_front();
    return 0;
}

int MixGraph::convert(const std::uint8_t* const* samples, int count) {
    std::uint8_t* mono = nullptr;
    if (m_downmix && count > 0) {
        m_mono.resize(static_cast<std::size_t>(count));
        mono = reinterpret_cast<std::uint8_t*>(m_mono.data());
        const int mixed = swr_convert(m_downmix.get(), &mono, count,
                                      const_cast<const std::uint8_t**>(samples), count);
        if (mixed < 0) {
            return mixed;
        }
        count = mixed;
        samples = &mono;
    }
    const int expected = swr_get_out_samples(m_resampler.get(), count);
    if (expected < 0) {
        return expected;
    }
    // Draining asks for room enough for what the filter still holds, whatever it says.
    const int capacity = count == 0 ? std::max(expected, kPooledSamples) : expected;
    FramePtr out = outputFrame(std::max(capacity, 1));
    if (!out) {
        return AVERROR(ENOMEM);
    }
    const int n = swr_convert(m_resampler.get(), out->data, capacity,
                              const_cast<const std::uint8_t**>(samples), count);
    if (n > 0) {
        out->nb_samples = n;
        m_converted.push_back(std::move(out));
    }
    return n;
}

FramePtr MixGraph::outputFrame(int capacity) {
    FramePtr out{av_frame_alloc()};
    if (!out) {
        return nullptr;
    }
    out->format = AV_SAMPLE_FMT_FLT;
    out->sample_rate = kMixSampleRate;
    out->nb_samples = capacity;
    if (av_channel_layout_copy(&out->ch_layout, &kMonoLayout) < 0) {
        return nullptr;
    }
    if (capacity > kPooledSamples) {
        return av_frame_get_buffer(out.get(), 0) < 0 ? nullptr : std::move(out);
    }
    out->buf[0] = av_buffer_pool_get(m_pool.get());
    if (out->buf[0] == nullptr) {
        return nullptr;
    }
    out->data[0] = out->buf[0]->data;
    out->extended_data = out->data;
    out->linesize[0] = capacity * static_cast<int>(sizeof(float));
    return out;
}

} // namespace sorvane::media
