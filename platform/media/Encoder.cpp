/*
 * Opens an FFmpeg encoder and runs its send and receive cycle. open() is the way in, since the
 * constructor is private; each encode() call then sends one frame and empties the encoder into the
 * sink, reusing a single packet.
 */
#include "platform/media/Encoder.h"

#include "platform/media/Check.h"

namespace sorvane::media {

Encoder::Encoder(CodecContextPtr context)
    : m_context{std::move(context)}, m_packet{av_packet_alloc()} {
    if (!m_packet) {
        fail(AVERROR(ENOMEM));
    }
}

std::unique_ptr<Encoder> Encoder::open(const AVCodec* codec, const Configure& configure,
                                       AVDictionary* options) {
    CodecContextPtr context{avcodec_alloc_context3(codec)};
    if (!context) {
        fail(AVERROR(ENOMEM));
    }
    configure(*context);
    AVDictionary* opts = nullptr;
    av_dict_copy(&opts, options, 0);
    DictionaryPtr owner{opts};
    // avcodec_open2 swaps the dictionary for one of unused options, so ownership is lent out and
    // taken back before check() can throw.
    opts = owner.release();
    const int result = avcodec_open2(context.get(), codec, &opts);
    owner.reset(opts);
    check(result);
    return std::unique_ptr<Encoder>{new Encoder{std::move(context)}};
}

void Encoder::encode(const AVFrame* frame, const Sink& sink) {
    const int sent = avcodec_send_frame(m_context.get(), frame);
    // End of file here means draining had already begun; the loop below still collects what
    // remains.
    if (sent < 0 && sent != AVERROR_EOF) {
        check(sent);
    }
    for (;;) {
        const int got = avcodec_receive_packet(m_context.get(), m_packet.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            return;
        }
        check(got);
        sink(*m_packet);
        av_packet_unref(m_packet.get());
    }
}

} // namespace sorvane::media
