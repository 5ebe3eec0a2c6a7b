#pragma once
// Brings decoded pictures to what the video encoder takes: yuv420p (what every player
// plays) at the encoder's size, through a small libavfilter graph (buffer -> scale ->
// format -> buffersink). Pictures that already fit pass through untouched. The graph is
// rebuilt when the incoming pictures change size or format. Owns the graph.
// One thread at a time. Internal to platform/media/. Throws MediaError.

#include "platform/media/FfmpegPtr.h"

namespace sorvane::media {

class PictureConverter {
public:
    PictureConverter(int width, int height, AVRational timeBase)
        : m_width{width}, m_height{height}, m_timeBase{timeBase} {}

    [[nodiscard]] bool fits(const AVFrame& frame) const;
    // Converts `frame` (left unchanged) into `out`, keeping its timestamp.
    void convert(const AVFrame& frame, AVFrame& out);

private:
    void rebuild(const AVFrame& frame);

    int m_width;
    int m_height;
    AVRational m_timeBase;
    FilterGraphPtr m_graph;
    AVFilterContext* m_source{nullptr}; // owned by m_graph
    AVFilterContext* m_sink{nullptr};   // owned by m_graph
    int m_inWidth{0};
    int m_inHeight{0};
    int m_inFormat{AV_PIX_FMT_NONE};
};

} // namespace sorvane::media
