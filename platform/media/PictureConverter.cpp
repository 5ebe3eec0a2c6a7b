/*
 * Scales pictures and changes their pixel format by pushing each through a filter graph and
 * pulling the result out at once. convert() compares the picture with the one the graph was built
 * for and calls rebuild() first when they differ. It does not ask fits() itself, so skipping the
 * graph for a picture that needs no change is up to the caller.
 */
#include "platform/media/PictureConverter.h"

#include "platform/media/Check.h"

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/pixdesc.h>
}

#include <string>

namespace sorvane::media {

bool PictureConverter::fits(const AVFrame& frame) const {
    // YUVJ420P has the same plane layout as YUV420P and differs in its full colour range.
    return frame.width == m_width && frame.height == m_height &&
           (frame.format == AV_PIX_FMT_YUV420P || frame.format == AV_PIX_FMT_YUVJ420P);
}

void PictureConverter::rebuild(const AVFrame& frame) {
    // Frees the previous graph together with its filters, so m_source and m_sink must both be set
    // anew below.
    m_graph.reset(avfilter_graph_alloc());
    if (!m_graph) {
        fail(AVERROR(ENOMEM));
    }
    m_graph->nb_threads = 1;
    const char* format = av_get_pix_fmt_name(static_cast<AVPixelFormat>(frame.format));
    if (format == nullptr) {
        fail(AVERROR(EINVAL));
    }
    // A numerator of 0 means an unknown aspect, which is taken as square pixels.
    const AVRational aspect =
        frame.sample_aspect_ratio.num > 0 ? frame.sample_aspect_ratio : AVRational{1, 1};
    const std::string args =
        "video_size=" + std::to_string(frame.width) + "x" + std::to_string(frame.height) +
        ":pix_fmt=" + format + ":time_base=" + std::to_string(m_timeBase.num) + "/" +
        std::to_string(m_timeBase.den) + ":pixel_aspect=" + std::to_string(aspect.num) + "/" +
        std::to_string(aspect.den);
    check(avfilter_graph_create_filter(&m_source, avfilter_get_by_name("buffer"), "in",
                                       args.c_str(), nullptr, m_graph.get()));
    check(avfilter_graph_create_filter(&m_sink, avfilter_get_by_name("buffersink"), "out", nullptr,
                                       nullptr, m_graph.get()));
    const std::string chain =
        "scale=" + std::to_string(m_width) + ":" + std::to_string(m_height) + ",format=yuv420p";
    FilterInOutPtr outputs{avfilter_inout_alloc()};
    FilterInOutPtr inputs{avfilter_inout_alloc()};
    if (!outputs || !inputs) {
        fail(AVERROR(ENOMEM));
    }
    // The names are seen from outside the chain: the output of the source feeds the chain's "in",
    // and its "out" feeds the input of the sink.
    outputs->name = av_strdup("in");
    outputs->filter_ctx = m_source;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = m_sink;
    AVFilterInOut* in = inputs.release();
    AVFilterInOut* out = outputs.release();
    // The parser may free or replace both lists through these pointers, so ownership is given up
    // before the call and taken back before check() can throw.
    const int parsed = avfilter_graph_parse_ptr(m_graph.get(), chain.c_str(), &in, &out, nullptr);
    inputs.reset(in);
    outputs.reset(out);
    check(parsed);
    check(avfilter_graph_config(m_graph.get(), nullptr));
    m_inWidth = frame.width;
    m_inHeight = frame.height;
    m_inFormat = frame.format;
}

void PictureConverter::convert(const AVFrame& frame, AVFrame& out) {
    if (!m_graph || frame.width != m_inWidth || frame.height != m_inHeight ||
        frame.format != m_inFormat) {
        rebuild(frame);
    }
    // The buffer source takes over the references of the frame it is given; a clone shares the
    // picture data and leaves the caller's frame intact.
    FramePtr copy{av_frame_clone(&frame)};
    if (!copy) {
        fail(AVERROR(ENOMEM));
    }
    check(av_buffersrc_add_frame(m_source, copy.get()));
    check(av_buffersink_get_frame(m_sink, &out));
}

} // namespace sorvane::media
