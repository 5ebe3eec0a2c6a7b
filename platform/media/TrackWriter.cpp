/*
 * Helpers for track writers: one gives the input's start time in a stream's ticks, the other
 * copies side data between streams.
 */
#include "platform/media/TrackWriter.h"

#include "platform/media/Check.h"

#include <cstring>

namespace sorvane::media {

std::int64_t recordingStart(const AVFormatContext& input, const AVStream& stream) {
    // With no known start time, stream timestamps count from 0 unchanged.
    if (input.start_time == AV_NOPTS_VALUE) {
        return 0;
    }
    return av_rescale_q(input.start_time, AV_TIME_BASE_Q, stream.time_base);
}

void copySideData(const AVStream& from, AVStream& to) {
    for (int i = 0; i < from.nb_side_data; ++i) {
        const AVPacketSideData& side = from.side_data[i];
        // The output stream owns this new buffer, so the input's data is copied into it.
        std::uint8_t* data = av_stream_new_side_data(&to, side.type, side.size);
        if (data == nullptr) {
            fail(AVERROR(ENOMEM));
        }
        std::memcpy(data, side.data, side.size);
    }
}

} // namespace sorvane::media
