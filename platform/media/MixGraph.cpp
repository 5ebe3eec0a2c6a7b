#include "platform/media/MixGraph.h"

#include "platform/media/Check.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/rational.h>
}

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
constexpr const char* kFormat = "aformat=sample_fmts=flt:sample_rates=16000:channel_layouts=mono";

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
    return av_buffersrc_add_frame_flags(m_sources.at(input), frame, 0);
}

int MixGraph::pull(AVFrame* frame) {
    return av_buffersink_get_frame(m_sink, frame);
}

} // namespace sorvane::media
