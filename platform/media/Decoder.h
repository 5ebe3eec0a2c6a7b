#pragma once
// FFmpeg's decoder for one stream, audio or video: packets in, frames out, in the
// send/receive rhythm of libavcodec (EAGAIN and EOF are normal answers; a null packet
// drains). Frame timestamps are in the stream's time base. Owns its codec context.
// One thread at a time. Internal to platform/media/.

#include "platform/media/FfmpegPtr.h"

#include <memory>

namespace sorvane::media {

class Decoder {
public:
    // Throws MediaError when FFmpeg has no decoder for the stream's codec or cannot open
    // it. Audio decoders are asked for planar float where the codec can choose.
    [[nodiscard]] static std::unique_ptr<Decoder> open(const AVStream* stream);

    [[nodiscard]] int send(const AVPacket* packet) {
        return avcodec_send_packet(m_context.get(), packet);
    }
    [[nodiscard]] int receive(AVFrame* frame) {
        return avcodec_receive_frame(m_context.get(), frame);
    }
    [[nodiscard]] const AVCodecContext* context() const { return m_context.get(); }

private:
    explicit Decoder(CodecContextPtr context) : m_context{std::move(context)} {}
    CodecContextPtr m_context;
};

} // namespace sorvane::media
