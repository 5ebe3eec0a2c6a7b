#include "platform/media/Decoder.h"

#include "platform/media/MediaError.h"

namespace sorvane::media {

std::unique_ptr<Decoder> Decoder::open(const AVStream* stream) {
    const AVCodecParameters* par = stream->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (codec == nullptr) {
        throw MediaError{errorText(AVERROR_DECODER_NOT_FOUND)};
    }
    CodecContextPtr context{avcodec_alloc_context3(codec)};
    if (!context) {
        throw MediaError{errorText(AVERROR(ENOMEM))};
    }
    if (const int r = avcodec_parameters_to_context(context.get(), par); r < 0) {
        throw MediaError{errorText(r)};
    }
    context->pkt_timebase = stream->time_base;
    if (par->codec_type == AVMEDIA_TYPE_AUDIO) {
        context->request_sample_fmt = AV_SAMPLE_FMT_FLTP;
    } else {
        context->thread_count = 0; // as many as there are cores
        context->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (const int r = avcodec_open2(context.get(), codec, nullptr); r < 0) {
        throw MediaError{errorText(r)};
    }
    return std::unique_ptr<Decoder>{new Decoder{std::move(context)}};
}

} // namespace sorvane::media
