/*
 * Opens a stream's decoder and keeps the stream's time base beside it for reading frame stamps.
 */
#include "platform/media/AudioDecoder.h"

#include "platform/media/Check.h"
#include "platform/media/Decoder.h"

namespace sorvane::media {

std::unique_ptr<AudioDecoder> AudioDecoder::open(const AVStream* stream) {
    CodecContextPtr context = openDecoderContext(stream);
    // AudioMixReader uses this rate as the denominator of its clock's time base, so zero must not
    // pass.
    if (context->ch_layout.nb_channels <= 0 || context->sample_rate <= 0) {
        fail(AVERROR_INVALIDDATA);
    }
    return std::unique_ptr<AudioDecoder>{new AudioDecoder{std::move(context), stream->time_base}};
}

} // namespace sorvane::media
