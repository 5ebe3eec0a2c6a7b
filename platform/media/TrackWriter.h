#pragma once
// One track of the output, fed with the packets of one input stream as the reading
// goes. Implementations copy packets or decode and re-encode; each owns what it needs and
// writes through the shared Muxer. One thread at a time. Internal to platform/media/.

#include "platform/media/FfmpegPtr.h"
#include "platform/media/Muxer.h"

namespace sorvane::media {

class TrackWriter {
public:
    virtual ~TrackWriter() = default;
    // A packet of the input stream; the writer may take its data.
    virtual void add(AVPacket& packet) = 0;
    // The input has ended: drain and write what is left.
    virtual void finish() = 0;
    // Nothing more of the input is needed.
    [[nodiscard]] virtual bool done() const = 0;
};

// The input stream's first timestamp of the recording: stream timestamps minus this are
// times from the start of the recording, which is what spans count from.
[[nodiscard]] std::int64_t recordingStart(const AVFormatContext& input, const AVStream& stream);

// Copies the stream's side data (the display matrix among it) to an output stream.
void copySideData(const AVStream& from, AVStream& to);

} // namespace sorvane::media
