#include "platform/media/Muxer.h"

#include "platform/media/Check.h"
#include "platform/media/IndexMover.h"
#include "platform/media/Metadata.h"
#include "platform/media/PacketCopier.h"

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/mem.h>
}

#include <algorithm>
#include <cstring>
#include <utility>

namespace sorvane::media {

namespace {

constexpr int kIoBufferSize = 256 * 1024;

// The trial writer's output: counted and dropped.
int discardPacket(void* opaque, std::uint8_t*, int size) {
    *static_cast<std::int64_t*>(opaque) += size;
    // Reporting the full size tells FFmpeg that the write succeeded.
    return size;
}

// Keeps no position: a seek just answers where it would land. With 4096 bytes counted, SEEK_END
// and offset -96 give 4000, and the count stays 4096.
std::int64_t discardSeek(void* opaque, std::int64_t offset, int whence) {
    auto* size = static_cast<std::int64_t*>(opaque);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return *size;
    case SEEK_SET:
        return offset;
    case SEEK_END:
        return *size + offset;
    default:
        return AVERROR(EINVAL);
    }
}

} // namespace

bool formatCanCopy(const AVOutputFormat& format, const AVStream& stream) {
    // Cover art is no track of its own, and not in the codec lists: the header decides.
    const bool cover = (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
    // The query gives 1 for yes, 0 for no and a negative value when the format cannot tell; that
    // last case counts as a refusal as well.
    if (!cover &&
        avformat_query_codec(&format, stream.codecpar->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
        return false;
    }
    std::int64_t written = 0;
    constexpr int kTrialBuffer = 4096;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kTrialBuffer));
    if (buffer == nullptr) {
        fail(AVERROR(ENOMEM));
    }
    // On success the context owns the buffer and may replace it; on failure the buffer is still
    // ours to free.
    IoContextPtr io{avio_alloc_context(buffer, kTrialBuffer, 1, &written, nullptr, &discardPacket,
                                       &discardSeek)};
    if (!io) {
        av_free(buffer);
        fail(AVERROR(ENOMEM));
    }
    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, &format, nullptr, nullptr));
    OutputFormatPtr trial{raw};
    trial->pb = io.get();
    trial->flags |= AVFMT_FLAG_CUSTOM_IO;
    AVStream* out = avformat_new_stream(trial.get(), nullptr);
    if (out == nullptr) {
        trial->pb = nullptr;
        fail(AVERROR(ENOMEM));
    }
    copyStreamSetup(stream, *out, format);
    // Runs the muxer's own checks on the stream without writing a header. Success has two
    // non-negative values (the setup may be finished here or left to the header), hence the test
    // for >= 0.
    const int result = avformat_init_output(trial.get(), nullptr);
    // The I/O context is ours: the format context must not close it.
    trial->pb = nullptr;
    return result >= 0;
}

Muxer::Muxer(OutputFile& file, const char* formatName) : m_file{file} {
    AVFormatContext* raw = nullptr;
    check(avformat_alloc_output_context2(&raw, nullptr, formatName, file.temporaryPath().c_str()));
    m_context.reset(raw);
    m_io = makeIo();
    m_context->pb = m_io.get();
    m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
    // Left at "auto", the muxer flushes a custom I/O context after every packet: one
    // system call per packet instead of one per buffer.
    m_context->flush_packets = 0;
    m_context->io_open = &Muxer::refuseNested;
}

Muxer::~Muxer() {
    // The I/O context is ours, not one the format context opened: it must not close it.
    if (m_context) {
        // Members are destroyed in reverse order of declaration, so m_context goes while m_io
        // still exists.
        m_context->pb = nullptr;
    }
}

IoContextPtr Muxer::makeIo() {
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) {
        fail(AVERROR(ENOMEM));
    }
    IoContextPtr io{avio_alloc_context(buffer, kIoBufferSize, 1, this, nullptr, &Muxer::writePacket,
                                       &Muxer::seek)};
    if (!io) {
        av_free(buffer);
        fail(AVERROR(ENOMEM));
    }
    return io;
}

void Muxer::placeRoom(const std::uint8_t* data, int size) {
    // Only in front of the data of a file that starts with its file type box, and only
    // while fastStart will move the index there.
    constexpr std::int64_t kMostRoom = std::int64_t{1} << 30; // an index is never this large
    const std::int64_t reserve = std::exchange(m_reserve, 0);
    if (!m_fastStart || reserve < 8 || reserve > kMostRoom || size < 8 ||
        std::memcmp(data + 4, "ftyp", 4) != 0) {
        return;
    }
    const std::int64_t fileType = AV_RB32(data);
    if (fileType >= 8) {
        m_roomAt = fileType;
        m_room = reserve;
    }
}

int Muxer::writePacket(void* opaque, std::uint8_t* data, int size) {
    auto* self = static_cast<Muxer*>(opaque);
    if (self->m_position == 0 && self->m_reserve > 0) {
        self->placeRoom(data, size);
    }
    // A write across the room's start goes on after the room.
    int done = 0;
    while (done < size) {
        const std::int64_t at = self->m_position + done;
        int part = size - done;
        if (at < self->m_roomAt) {
            part = static_cast<int>(std::min<std::int64_t>(part, self->m_roomAt - at));
        }
        const int n = self->m_file.writeAt(self->inFile(at), data + done, part);
        if (n < 0) {
            return n;
        }
        done += n;
    }
    self->m_position += done;
    return done;
}

std::int64_t Muxer::seek(void* opaque, std::int64_t offset, int whence) {
    auto* self = static_cast<Muxer*>(opaque);
    std::int64_t size = self->m_file.size();
    if (size > self->m_roomAt) {
        size -= self->m_room;
    }
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        break;
    case SEEK_CUR:
        offset += self->m_position;
        break;
    case SEEK_END:
        if (size < 0) {
            return size;
        }
        offset += size;
        break;
    default:
        return AVERROR(EINVAL);
    }
    if (offset < 0) {
        return AVERROR(EINVAL);
    }
    self->m_position = offset;
    return offset;
}

int Muxer::refuseNested(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

// Consults only the codec list, where "unknown" counts as no; canCopy() goes further and tries the
// stream.
bool Muxer::accepts(AVCodecID codec) const {
    return avformat_query_codec(m_context->oformat, codec, FF_COMPLIANCE_NORMAL) == 1;
}

bool Muxer::wantsGlobalHeader() const {
    return (m_context->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

// The stream belongs to the format context; callers must not free it.
AVStream* Muxer::addStream() {
    AVStream* stream = avformat_new_stream(m_context.get(), nullptr);
    if (stream == nullptr) {
        fail(AVERROR(ENOMEM));
    }
    return stream;
}

void Muxer::setTags(const AVDictionary* tags) {
    copyTags(tags, &m_context->metadata);
}

void Muxer::addChapter(AVRational timeBase, std::int64_t start, std::int64_t end,
                       const AVDictionary* tags) {
    // Chapters belong to the format context, which frees them with itself.
    auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (chapter == nullptr) {
        fail(AVERROR(ENOMEM));
    }
    // A failed reallocation leaves the old array valid, so the result is tested before it replaces
    // m_context->chapters.
    auto* grown = static_cast<AVChapter**>(
        av_realloc_array(m_context->chapters, m_context->nb_chapters + 1, sizeof(AVChapter*)));
    if (grown == nullptr) {
        av_free(chapter);
        fail(AVERROR(ENOMEM));
    }
    m_context->chapters = grown;
    chapter->id = m_context->nb_chapters;
    chapter->time_base = timeBase;
    chapter->start = start;
    chapter->end = end;
    // Linked in before its tags are copied: if copyTags() throws, the context already owns the
    // chapter and frees it.
    m_context->chapters[m_context->nb_chapters++] = chapter;
    copyTags(tags, &chapter->metadata);
}

void Muxer::writeHeader(bool fastStart) {
    // The index is moved to the front once the file is complete (see IndexMover.h), not
    // by the muxer, which would write the whole file a second time.
    m_fastStart = fastStart;
    check(avformat_write_header(m_context.get(), nullptr));
}

void Muxer::write(AVPacket* packet, int stream, AVRational from) {
    AVStream* st = m_context->streams[stream];
    packet->stream_index = stream;
    // The target time base is read from the stream at each call because writing the header may
    // change it. A pts of 48000 in 1/48000 becomes 1000 in 1/1000.
    av_packet_rescale_ts(packet, from, st->time_base);
    // The byte position in the input means nothing in the output; -1 stands for unknown.
    packet->pos = -1;
    check(av_interleaved_write_frame(m_context.get(), packet));
}

void Muxer::finish() {
    check(av_write_trailer(m_context.get()));
    avio_flush(m_io.get());
    check(m_io->error);
    if (m_fastStart) {
        moveIndexToFront(m_file, m_roomAt < std::numeric_limits<std::int64_t>::max() ? m_room : 0);
    }
}

} // namespace sorvane::media
