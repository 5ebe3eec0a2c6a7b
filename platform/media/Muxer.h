#pragma once
// FFmpeg's muxer writing one container into an OutputFile. The container format is given
// by name ("ipod" for .m4a, "mp4", "mov"), never guessed from the file name (the temporary
// name's extension need not be the destination's). All I/O goes to that one file, and the
// muxer opens nothing else.
// Owns its format context. One thread at a time. Throws MediaError with FFmpeg's text.
// Internal to platform/media/.

#include "platform/media/FfmpegPtr.h"
#include "platform/media/OutputFile.h"

#include <limits>

namespace sorvane::media {

// Whether `format` takes a copy of `stream` as it is. A format's codec list is not the
// last word (QuickTime lists VP8 and Opus, MPEG-4 lists Vorbis, and their writers refuse
// them when the header is written): this sets up a writer of that format for the one
// stream, writing to nowhere, and asks it.
[[nodiscard]] bool formatCanCopy(const AVOutputFormat& format, const AVStream& stream);

class Muxer {
public:
    Muxer(OutputFile& file, const char* formatName);
    ~Muxer();
    Muxer(const Muxer&) = delete;
    Muxer& operator=(const Muxer&) = delete;

    [[nodiscard]] const AVOutputFormat* format() const { return m_context->oformat; }
    // Whether the format can hold `codec` (checked before choosing to copy a stream).
    [[nodiscard]] bool accepts(AVCodecID codec) const;
    // Whether a copy of `stream` can be written here: see formatCanCopy().
    [[nodiscard]] bool canCopy(const AVStream& stream) const {
        return formatCanCopy(*m_context->oformat, stream);
    }
    // Encoders feeding this muxer need their headers out of band when this is true.
    [[nodiscard]] bool wantsGlobalHeader() const;

    // A new stream; its index is the stream's position. Set its codecpar before the header.
    [[nodiscard]] AVStream* addStream();
    // The container's tags, as Metadata.h filters them; before the header.
    void setTags(const AVDictionary* tags);
    // A chapter from `start` to `end` in `timeBase`, with its tags; before the header.
    void addChapter(AVRational timeBase, std::int64_t start, std::int64_t end,
                    const AVDictionary* tags);

    // Leaves `bytes` free after the file type box of an MPEG-4 or QuickTime file written with
    // `fastStart`, where the index is written at the end if it fits (see IndexRoom.h), so
    // that the media data need not be moved up for it. Before the header; ignored for other
    // formats.
    void reserveIndexRoom(std::int64_t bytes) { m_reserve = bytes; }
    // `fastStart`: the index goes to the front of the file ("optimise for network use").
    void writeHeader(bool fastStart);
    // Takes the packet's data: rescales it from `from` to the stream's time base and
    // writes it, interleaved with the other streams.
    void write(AVPacket* packet, int stream, AVRational from);
    // Writes what is buffered and the index; the file is complete afterwards.
    void finish();

private:
    static int writePacket(void* opaque, std::uint8_t* data, int size);
    static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
    static int refuseNested(AVFormatContext* s, AVIOContext** pb, const char* url, int flags,
                            AVDictionary** options);
    [[nodiscard]] IoContextPtr makeIo();
    // Places the reserved room, if any, after the file type box that `data` starts with.
    void placeRoom(const std::uint8_t* data, int size);
    // Where the byte the muxer writes at `position` goes in the file.
    [[nodiscard]] std::int64_t inFile(std::int64_t position) const {
        return position < m_roomAt ? position : position + m_room;
    }

    OutputFile& m_file;
    // The muxer sees the file without the reserved room: its positions are inFile()'s.
    std::int64_t m_position{0}; // where the muxer writes next
    std::int64_t m_reserve{0};  // room asked for
    std::int64_t m_roomAt{std::numeric_limits<std::int64_t>::max()};
    std::int64_t m_room{0};
    IoContextPtr m_io;
    OutputFormatPtr m_context;
    bool m_fastStart{false};
};

} // namespace sorvane::media
