#include "platform/media/Decoder.h"

#include "platform/media/Check.h"

namespace sorvane::media {

namespace {

// Errors one decode() call takes from the decoder before it stops asking for frames.
constexpr int kMostErrorsInARow = 64;

// The decoder for `id`: FFmpeg's own choice, except for MP2, whose first decoder works in
// fixed point and rounds its samples with an error it carries from frame to frame, so that
// a decoder started mid-way never gives the same samples again (quiet levels came out
// 0.01 dB off) and MP2 could not be measured in chunks. Its float decoder gives the float
// sound asked for below directly, in half the time.
const AVCodec* decoderFor(AVCodecID id) {
    if (id == AV_CODEC_ID_MP2) {
        if (const AVCodec* floating = avcodec_find_decoder_by_name("mp2float")) {
            return floating;
        }
    }
    return avcodec_find_decoder(id);
}

} // namespace

CodecContextPtr openDecoderContext(const AVStream* stream) {
    const AVCodecParameters* par = stream->codecpar;
    const AVCodec* codec = decoderFor(par->codec_id);
    if (codec == nullptr) {
        fail(AVERROR_DECODER_NOT_FOUND);
    }
    CodecContextPtr context{avcodec_alloc_context3(codec)};
    if (!context) {
        fail(AVERROR(ENOMEM));
    }
    check(avcodec_parameters_to_context(context.get(), par));
    context->pkt_timebase = stream->time_base;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        context->request_sample_fmt = AV_SAMPLE_FMT_FLTP;
    } else {
        context->thread_count = 0; // as many as there are cores
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    check(avcodec_open2(context.get(), codec, nullptr));
    return context;
}

std::unique_ptr<Decoder> Decoder::open(const AVStream* stream) {
    CodecContextPtr context = openDecoderContext(stream);
    FramePtr frame{av_frame_alloc()};
    if (!frame) {
        fail(AVERROR(ENOMEM));
    }
    return std::unique_ptr<Decoder>{new Decoder{std::move(context), std::move(frame)}};
}

void Decoder::decode(const AVPacket* packet, const Sink& sink) {
    // An empty packet (Ogg writers leave them, and the reader hands them on) holds nothing
    // to decode, and libavcodec takes one for the end of the stream, or refuses it.
    if (m_drained || (packet != nullptr && packet->size <= 0)) {
        return;
    }
    m_drained = packet == nullptr;
    const int sent = avcodec_send_packet(m_context.get(), packet);
    if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_EOF) {
        damaged(sent);
    }
    for (int errors = 0;;) {
        const int got = avcodec_receive_frame(m_context.get(), m_frame.get());
        if (got == AVERROR(EAGAIN) || got == AVERROR_EOF) {
            break;
        }
        if (got < 0) {
            damaged(got);
            // A decoder that answers every call with an error has nothing more to give.
            if (++errors >= kMostErrorsInARow) {
                break;
            }
            continue;
        }
        ++m_frames;
        sink(*m_frame);
        av_frame_unref(m_frame.get());
    }
    // A stream of which nothing at all could be decoded is not damaged but unreadable.
    if (m_drained && m_frames == 0 && m_lastError != 0) {
        fail(m_lastError);
    }
}

void Decoder::damaged(int error) {
    if (error == AVERROR(ENOMEM)) {
        fail(error);
    }
    // Decoders name damage in codes of their own too (FFmpeg's AC3 decoder its parse
    // errors), which FFmpeg has no text for.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    m_lastError = av_strerror(error, text, sizeof text) < 0 ? AVERROR_INVALIDDATA : error;
}

} // namespace sorvane::media
