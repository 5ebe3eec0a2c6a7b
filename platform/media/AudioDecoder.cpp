#include "platform/media/AudioDecoder.h"

#include "platform/media/MediaError.h"

namespace sorvane::media {

std::unique_ptr<AudioDecoder> AudioDecoder::open(const AVStream* stream) {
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
    context->request_sample_fmt = AV_SAMPLE_FMT_FLTP;
    if (const int r = avcodec_open2(context.get(), codec, nullptr); r < 0) {
        throw MediaError{errorText(r)};
    }
    if (context->ch_layout.nb_channels <= 0 || context->sample_rate <= 0) {
        throw MediaError{errorText(AVERROR_INVALIDDATA)};
    }
    return std::unique_ptr<AudioDecoder>{new AudioDecoder{std::move(context), stream->time_base}};
}

} // namespace sorvane::media
