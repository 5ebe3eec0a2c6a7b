#pragma once
// FFmpeg's decoder for one audio stream of a MediaInput: packets in, frames out, in the
// send/receive rhythm of libavcodec (EAGAIN and EOF are normal answers, a null packet
// drains). Owns its codec context. One thread at a time.
// Internal to platform/media/.

#include "platform/media/FfmpegPtr.h"

#include <memory>

namespace sorvane::media {

class AudioDecoder {
public:
    // Opens a decoder for `stream`, asking for planar float where the codec can choose
    // (it can then hand its output to the resampler without a conversion). Throws
    // MediaError when FFmpeg has no decoder for the codec or cannot open it.
    [[nodiscard]] static std::unique_ptr<AudioDecoder> open(const AVStream* stream);

    // avcodec_send_packet; a null packet starts draining.
    [[nodiscard]] int send(const AVPacket* packet) {
        return avcodec_send_packet(m_context.get(), packet);
    }
    // avcodec_receive_frame: 0, AVERROR(EAGAIN), AVERROR_EOF or an error.
    [[nodiscard]] int receive(AVFrame* frame) {
        return avcodec_receive_frame(m_context.get(), frame);
    }
    // Forgets everything buffered, for a new start after a seek.
    void flush() { avcodec_flush_buffers(m_context.get()); }

    [[nodiscard]] AVRational timeBase() const { return m_timeBase; }
    // The decoder's own idea of its output, good until the first frame tells for sure.
    [[nodiscard]] const AVCodecContext& context() const { return *m_context; }

private:
    AudioDecoder(CodecContextPtr context, AVRational timeBase)
        : m_context{std::move(context)}, m_timeBase{timeBase} {}

    CodecContextPtr m_context;
    AVRational m_timeBase;
};

} // namespace sorvane::media
