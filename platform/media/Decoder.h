#pragma once
// FFmpeg's decoder for one stream, audio or video. decode() sends one packet (or, with
// none, starts draining; an empty packet is passed over) and hands every frame that is ready to the
// sink, in the send/receive rhythm of libavcodec: EAGAIN and EOF are normal answers, and damaged
// data is skipped (its time shows as a gap in the timestamps), whatever code the decoder gives
// it; only a lack of memory, and a stream of which nothing at all decodes (found when it is
// drained), fail. Frame timestamps are in the stream's
// time base. Owns its codec context and the frame it hands out. One thread at a time. Internal to
// platform/media/. Throws MediaError.

#include "platform/media/FfmpegPtr.h"

#include <functional>
#include <memory>

namespace sorvane::media {

// A codec context opened for decoding `stream`: audio decoders are asked for planar float
// where the codec can choose, video decoders use every core. Throws MediaError.
[[nodiscard]] CodecContextPtr openDecoderContext(const AVStream* stream);

class Decoder {
public:
    using Sink = std::function<void(AVFrame&)>;

    // Fails when FFmpeg has no decoder for the stream's codec or cannot open it. Audio
    // decoders are asked for planar float where the codec can choose.
    [[nodiscard]] static std::unique_ptr<Decoder> open(const AVStream* stream);

    // The frame is valid during the call only.
    void decode(const AVPacket* packet, const Sink& sink);

    [[nodiscard]] const AVCodecContext* context() const { return m_context.get(); }

private:
    Decoder(CodecContextPtr context, FramePtr frame)
        : m_context{std::move(context)}, m_frame{std::move(frame)} {}
    // Notes a decoding error: damage to skip, unless the memory ran out (that throws).
    void damaged(int error);

    CodecContextPtr m_context;
    FramePtr m_frame;
    bool m_drained{false};
    std::int64_t m_frames{0}; // handed to the sink
    int m_lastError{0};       // the last damage skipped
};

} // namespace sorvane::media
