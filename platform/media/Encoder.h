#pragma once
// FFmpeg's encoder for one output stream: frames in, packets out. encode() sends one frame
// (or, with none, starts draining) and hands every packet that is ready to the sink, in
// the encoder's time base. Owns its codec context. One thread at a time.
// Internal to platform/media/. Throws MediaError with FFmpeg's text.

#include "platform/media/FfmpegPtr.h"

#include <functional>
#include <memory>

namespace sorvane::media {

class Encoder {
public:
    using Configure = std::function<void(AVCodecContext&)>;
    using Sink = std::function<void(AVPacket&)>;

    // Opens `codec` after `configure` has set the context up; `options` are the codec's
    // private options (e.g. "crf").
    [[nodiscard]] static std::unique_ptr<Encoder>
    open(const AVCodec* codec, const Configure& configure, AVDictionary* options = nullptr);

    void encode(const AVFrame* frame, const Sink& sink);

    [[nodiscard]] AVCodecContext* context() const { return m_context.get(); }

private:
    explicit Encoder(CodecContextPtr context);
    CodecContextPtr m_context;
    PacketPtr m_packet;
};

} // namespace sorvane::media
