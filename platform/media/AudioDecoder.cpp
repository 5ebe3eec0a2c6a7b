#include "platform/media/AudioDecoder.h"

#include "platform/media/Decoder.h"
#include "platform/media/MediaError.h"

namespace sorvane::media {

std::unique_ptr<AudioDecoder> AudioDecoder::open(const AVStream* stream) {
    CodecContextPtr context = openDecoderContext(stream);
    if (context->ch_layout.nb_channels <= 0 || context->sample_rate <= 0) {
        throw MediaError{errorText(AVERROR_INVALIDDATA)};
    }
    return std::unique_ptr<AudioDecoder>{new AudioDecoder{std::move(context), stream->time_base}};
}

} // namespace sorvane::media
