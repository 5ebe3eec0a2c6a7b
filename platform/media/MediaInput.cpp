#include "platform/media/MediaInput.h"

#include "platform/media/Check.h"
#include "platform/media/FfmpegPtr.h"
#include "platform/media/MediaError.h"

extern "C" {
#include <libavutil/avstring.h>
#include <libavutil/log.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace sorvane::media {

namespace {

// Demuxers of recordings that hold all their media in the one file. Anything else that
// FFmpeg recognises (playlists, concat lists, image sequences, scripts, network session
// descriptions ...) is refused.
constexpr const char* kAllowedFormats = "mov,mp4,m4a,3gp,3g2,mj2,mp3,wav,w64,aac,aiff,caf,"
                                        "matroska,webm,ogg,flac,avi,mpegts,mpeg,asf,flv,amr,"
                                        "amrnb,amrwb,ac3,eac3,wv,au";

constexpr int kIoBufferSize = 64 * 1024;
// Raw sound in WAV: FFmpeg's packet size, and the largest this reader asks for.
constexpr std::int64_t kRawSoundPacket = 4096;
constexpr std::int64_t kLargestRawSoundPacket = 64 * 1024 - AV_INPUT_BUFFER_PADDING_SIZE;

// What the names FFmpeg is told begin with.
constexpr std::string_view kUrlScheme = "file:";

constexpr double kUnknown = std::numeric_limits<double>::quiet_NaN();

// How much longer than the edited recording its unedited tracks may be: an AAC or MP3
// frame or two of encoder priming and padding.
constexpr double kPrimingSlack = 0.1;

// How many bytes the demuxer may read without giving a packet before the recording is
// taken to end there. FFmpeg's parsers gather everything up to the next frame they
// recognise in memory: an MP3 followed by a gigabyte of zeros would otherwise be held
// whole, twice. No recording runs so long without a single packet of any stream.
constexpr std::int64_t kLongestStretchWithoutPacket = std::int64_t{16} * 1024 * 1024;
// How often a reader may say "again" for one packet before that counts as a failure.
constexpr int kMostReadsAgain = 1000;
// FFmpeg's probe reads five seconds of a recording (at most 5 MB) to find what its streams
// hold; of a track whose format only its packets tell (MPEG-TS, MPEG-PS), and whose sound
// starts later, it finds no rate or channels, and the track cannot be decoded. Such a file
// is probed again this far.
struct FarProbe {
    const char* seconds;
    const char* bytes;
};
constexpr FarProbe kFarProbe{.seconds = "60000000", .bytes = "67108864"}; // 60 s, 64 MB

// More sound tracks than any recording mixes: a file listing one track a thousand times
// would take minutes and most of the memory to decode.
constexpr std::size_t kMostAudioTracks = 32;

// A jump in one stream's timestamps that is longer than this, longer than everything the
// stream held before it and (forward) further than the file's bytes could hold, cannot be
// a pause the data leaves out: it is damage, and the stream goes on where it left off.
constexpr double kLongestHole = 600.0; // seconds

// The largest single block FFmpeg may allocate. A container's sample table is one block:
// a fragment header claiming 64 million samples would have the demuxer take 1.6 GB for an
// index of samples the file does not hold. 256 MiB still indexes 50 hours of 60 fps video
// or 60 hours of 48 kHz AAC in one track; pictures and sound frames are far smaller.
constexpr std::size_t kLargestAllocation = std::size_t{256} * 1024 * 1024;

// Opening failed with `code`. Within the allocation limit only a header claiming more
// than any recording holds runs out of memory: that is damage, and said so.
[[noreturn]] void failOpening(int code) {
    fail(code == AVERROR(ENOMEM) ? AVERROR_INVALIDDATA : code);
}

// A recording whose file holds fewer bytes per second than this for what its header
// claims is not believed without reading through its packets.
constexpr double kFewestBytesPerSecond = 2000.0;

// The file descriptor of the recording, closed with the input.
struct FileHandle {
    int fd{-1};
    FileIdentity identity;
    std::int64_t budget{kLongestStretchWithoutPacket}; // bytes that may still be read
    std::int64_t size{0};                              // when opened
    FileHandle() = default;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

int readFile(void* opaque, std::uint8_t* buffer, int size) {
    auto* file = static_cast<FileHandle*>(opaque);
    if (file->budget <= 0) {
        return AVERROR_EOF;
    }
    for (;;) {
        const ssize_t n = ::read(file->fd, buffer, static_cast<size_t>(size));
        if (n > 0) {
            file->budget -= n;
            return static_cast<int>(n);
        }
        if (n == 0) {
            return AVERROR_EOF;
        }
        if (errno != EINTR) {
            return AVERROR(errno);
        }
    }
}

std::int64_t seekFile(void* opaque, std::int64_t offset, int whence) {
    const int fd = static_cast<FileHandle*>(opaque)->fd;
    if ((whence & AVSEEK_SIZE) != 0) {
        struct stat st {};
        return ::fstat(fd, &st) == 0 ? static_cast<std::int64_t>(st.st_size) : AVERROR(errno);
    }
    const off_t at = ::lseek(fd, static_cast<off_t>(offset), whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : static_cast<std::int64_t>(at);
}

// FFmpeg's readers of still pictures: the image sequence reader and the single-image
// readers ("png_pipe", "jpeg_pipe" ...), and animated pictures.
bool isPictureFormat(std::string_view name) {
    return name == "image2" || name == "image2pipe" || name.ends_with("_pipe") || name == "gif" ||
           name == "apng" || name == "webp";
}

// Demuxers that follow references open further files through this hook; none may.
int refuseNestedOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
    return AVERROR(EPERM);
}

} // namespace

namespace {

// One stream's timeline as read so far, in its own ticks, to tell a jump that the data
// cannot fill (see kLongestHole).
struct StreamTimeline {
    std::int64_t first{AV_NOPTS_VALUE}; // the first stamp, mended
    std::int64_t end{AV_NOPTS_VALUE};   // where the packets so far end, mended
    std::int64_t shift{0};              // taken off every stamp from the last jump on
};

// A stream's start and length as the file's header gave them, before the probe: a stream
// the probe sees no packet of is given the recording's start and length (see
// timingMadeUp()).
struct HeaderTiming {
    std::int64_t start{AV_NOPTS_VALUE};
    std::int64_t duration{AV_NOPTS_VALUE};
};

// How many samples a stream's packets have held so far, from its first stamp.
struct SampleCount {
    std::int64_t origin{AV_NOPTS_VALUE};
    std::int64_t samples{0};
};

// `value - shift`, or no stamp when a damaged stamp makes that overflow.
std::int64_t shifted(std::int64_t value, std::int64_t shift) {
    std::int64_t result = 0;
    if (value == AV_NOPTS_VALUE || __builtin_sub_overflow(value, shift, &result) ||
        result == AV_NOPTS_VALUE) {
        return AV_NOPTS_VALUE;
    }
    return result;
}

} // namespace

struct MediaInput::Resources {
    FileHandle file;
    IoContextPtr io;
    InputFormatPtr format;
    std::string url; // what FFmpeg is told the file is called
    std::vector<StreamTimeline> timelines;
    // Raw AC3 and E-AC3: FFmpeg's readers make their stamps up by adding the frames'
    // durations in 90 kHz ticks, each rounded (1536 samples at 44.1 kHz are 3134.69 ticks,
    // counted as 3134), so that the stamps fall behind the sound by 0.02 %, and the
    // readers' clocks, which believe a stamp that stays off, took it for overlaps and
    // dropped a few milliseconds of sound every few seconds. Their stamps are counted
    // again from the samples.
    bool countsStamps{false};
    std::vector<SampleCount> counts;
    // AIFF and CAF: their readers hand out raw sound 4 KB a packet and take no size to read
    // instead (see widenRawSoundPackets()); packets that follow each other are joined here
    // up to this many bytes (0: none are). A packet read to see whether it follows, and
    // did not, waits in `held`; a read that failed there is given with the next call.
    std::int64_t joinedBytes{0};
    PacketPtr held;
    int heldResult{0};
    // Each stream's timing as the file's header gave it, before the probe.
    std::vector<HeaderTiming> headerTimings;
    bool probedFar{false}; // see kFarProbe

    // The next packet; see kLongestStretchWithoutPacket, and mendJump().
    int readPacket(AVPacket* packet) {
        const int r = readJoined(packet);
        if (r >= 0) {
            if (countsStamps) {
                stampByCount(*packet);
            }
            mendJump(*packet);
        }
        return r;
    }

    int readOne(AVPacket* packet) {
        if (held) {
            av_packet_move_ref(packet, held.get());
            held.reset();
            return 0;
        }
        if (const int r = std::exchange(heldResult, 0); r < 0) {
            return r;
        }
        // A reader that lost its place (MPEG-TS past a damaged stretch, with a stream
        // left out) says "again" while it finds it: it is asked again, within the same
        // budget of bytes.
        file.budget = kLongestStretchWithoutPacket;
        int r = AVERROR(EAGAIN);
        for (int tries = 0; r == AVERROR(EAGAIN) && tries < kMostReadsAgain; ++tries) {
            r = av_read_frame(format.get(), packet);
        }
        return r;
    }

    int readJoined(AVPacket* packet) {
        const int r = readOne(packet);
        if (r < 0 || joinedBytes <= 0) {
            return r;
        }
        while (packet->size < joinedBytes) {
            PacketPtr next{av_packet_alloc()};
            if (!next) {
                break; // the packet as it is
            }
            const int more = readOne(next.get());
            if (more < 0) {
                heldResult = more;
                break;
            }
            std::int64_t end = 0;
            const bool follows = next->stream_index == packet->stream_index &&
                                 packet->pts != AV_NOPTS_VALUE && packet->duration > 0 &&
                                 !__builtin_add_overflow(packet->pts, packet->duration, &end) &&
                                 next->pts == end && next->size > 0 &&
                                 packet->size + std::int64_t{next->size} <= joinedBytes &&
                                 packet->side_data_elems == 0 && next->side_data_elems == 0;
            const int size = packet->size;
            if (!follows || av_grow_packet(packet, next->size) < 0) {
                held = std::move(next);
                break;
            }
            std::memcpy(packet->data + size, next->data, static_cast<std::size_t>(next->size));
            packet->duration += next->duration;
        }
        return 0;
    }

    // Stamps `packet` where the samples of its stream's packets before it end, from the
    // first packet's stamp on, to the nearest tick.
    void stampByCount(AVPacket& packet) {
        const auto index = static_cast<std::size_t>(packet.stream_index);
        if (packet.stream_index < 0 || index >= format->nb_streams || packet.duration <= 0) {
            return;
        }
        const AVStream& stream = *format->streams[index];
        const int rate = stream.codecpar->sample_rate;
        if (stream.codecpar->codec_type != AVMEDIA_TYPE_AUDIO || rate <= 0) {
            return;
        }
        if (counts.size() < format->nb_streams) {
            counts.resize(format->nb_streams);
        }
        SampleCount& count = counts[index];
        if (count.origin == AV_NOPTS_VALUE) {
            count.origin = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
            if (count.origin == AV_NOPTS_VALUE) {
                return;
            }
        }
        const AVRational samples{1, rate};
        const std::int64_t length = av_rescale_q(packet.duration, stream.time_base, samples);
        const std::int64_t from = av_rescale_q(count.samples, samples, stream.time_base);
        std::int64_t at = 0;
        if (__builtin_add_overflow(count.samples, length, &count.samples) ||
            __builtin_add_overflow(count.origin, from, &at)) {
            countsStamps = false; // a damaged stream: its stamps as they come
            return;
        }
        const std::int64_t to = av_rescale_q(count.samples, samples, stream.time_base);
        packet.pts = at;
        packet.dts = at;
        packet.duration = to - from;
    }

    // Takes a jump in time that the data cannot fill out of the packet's stream: from the
    // jump on, its packets follow on where the ones before it ended, the way a player
    // plays them through. Every reader reads through here, so the analysis and every
    // export see the same timeline.
    void mendJump(AVPacket& packet) {
        const auto index = static_cast<std::size_t>(packet.stream_index);
        if (packet.stream_index < 0 || index >= format->nb_streams) {
            return;
        }
        if (timelines.size() < format->nb_streams) {
            timelines.resize(format->nb_streams);
        }
        StreamTimeline& line = timelines[index];
        const AVRational base = format->streams[index]->time_base;
        const double tick = av_q2d(base);
        const std::int64_t raw = packet.dts != AV_NOPTS_VALUE ? packet.dts : packet.pts;
        if (raw == AV_NOPTS_VALUE || !(tick > 0.0)) {
            return;
        }
        std::int64_t at = shifted(raw, line.shift);
        if (line.end != AV_NOPTS_VALUE) {
            // In seconds, so that no damaged stamp overflows.
            const double jump = (static_cast<double>(raw) - static_cast<double>(line.shift) -
                                 static_cast<double>(line.end)) *
                                tick;
            const double held =
                (static_cast<double>(line.end) - static_cast<double>(line.first)) * tick;
            const double span = held + jump;
            const bool unfillable =
                jump < 0.0 || static_cast<double>(file.size) < span * kFewestBytesPerSecond;
            std::int64_t shift = 0;
            if (std::abs(jump) > kLongestHole && std::abs(jump) > held && unfillable &&
                !__builtin_sub_overflow(raw, line.end, &shift)) {
                line.shift = shift;
                at = line.end;
            }
        }
        packet.pts = shifted(packet.pts, line.shift);
        packet.dts = shifted(packet.dts, line.shift);
        if (at == AV_NOPTS_VALUE) {
            return;
        }
        if (line.first == AV_NOPTS_VALUE) {
            line.first = at;
            line.end = at;
        }
        std::int64_t end = 0;
        if (!__builtin_add_overflow(at, std::max<std::int64_t>(packet.duration, 0), &end)) {
            line.end = std::max(line.end, end);
        }
    }
};

namespace {

std::size_t countAudioStreams(const AVFormatContext* ctx) {
    std::size_t count = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        count += ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
    }
    return count;
}

// Whether the probe left a sound track without a rate or channels (see kFarProbe).
bool soundUnprobed(const AVFormatContext* ctx) {
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVCodecParameters& par = *ctx->streams[i]->codecpar;
        if (par.codec_type == AVMEDIA_TYPE_AUDIO &&
            (par.sample_rate <= 0 || par.ch_layout.nb_channels <= 0)) {
            return true;
        }
    }
    return false;
}

// FFmpeg's WAV readers hand out raw sound 4 KB a packet (23 ms of CD sound), and every
// packet costs a read, a decoder call and a frame: an hour of CD sound is 155,000 of them,
// and they took a seventh of the time it is measured in. Packets of a tenth of a second
// are read instead (never shorter than before, nor longer than 64 KB with the padding
// FFmpeg adds to each); the readers round the size down to whole samples themselves.
// AIFF's and CAF's readers take no size: their packets are joined as they are read (see
// Resources::joinedBytes), to the same size. Returns the size to join packets to, or 0.
std::int64_t widenRawSoundPackets(AVFormatContext* ctx) {
    const std::string_view name{ctx->iformat->name};
    const bool sized = name == "wav" || name == "w64";
    const bool joined = name == "aiff" || name == "caf";
    if ((!sized && !joined) || ctx->nb_streams != 1 || ctx->priv_data == nullptr) {
        return 0;
    }
    const AVCodecParameters& par = *ctx->streams[0]->codecpar;
    const bool raw = par.codec_id >= AV_CODEC_ID_FIRST_AUDIO &&
                     par.codec_id < AV_CODEC_ID_ADPCM_IMA_QT && par.block_align > 0 &&
                     par.sample_rate > 0;
    if (!raw) {
        return 0;
    }
    const std::int64_t tenth = std::int64_t{par.sample_rate} * par.block_align / 10;
    const std::int64_t size =
        std::clamp<std::int64_t>(tenth, kRawSoundPacket, kLargestRawSoundPacket);
    if (joined) {
        return size;
    }
    // A reader without the option keeps its own size.
    (void)av_opt_set_int(ctx->priv_data, "max_size", size, 0);
    return 0;
}

} // namespace

namespace {

// Opens the file itself. O_NONBLOCK keeps a FIFO from blocking the open; anything that
// is not a regular file is refused before a byte is read.
void openFile(const std::filesystem::path& path, FileHandle& file) {
    file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (file.fd < 0) {
        fail(AVERROR(errno));
    }
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) {
        fail(AVERROR(errno));
    }
    if (S_ISDIR(st.st_mode)) {
        fail(AVERROR(EISDIR));
    }
    if (!S_ISREG(st.st_mode)) {
        throw MediaError{MediaError::Reason::notAFile, {}};
    }
    file.identity = {.device = st.st_dev, .inode = st.st_ino};
    file.size = static_cast<std::int64_t>(st.st_size);
    const int flags = ::fcntl(file.fd, F_GETFL);
    if (flags < 0 || ::fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        fail(AVERROR(errno));
    }
}

} // namespace

std::unique_ptr<MediaInput::Resources> MediaInput::openResources(const std::filesystem::path& path,
                                                                 bool simpleEdits,
                                                                 const Resources* again,
                                                                 bool probedFar) {
    auto res = std::make_unique<MediaInput::Resources>();
    res->probedFar = probedFar || (again != nullptr && again->probedFar);
    if (again != nullptr) {
        // The file the first opening holds, through its descriptor: the same file however
        // its path has changed since. Without /proc, by its path, if that still names it.
        const std::string held = "/proc/self/fd/" + std::to_string(again->file.fd);
        openFile(::access(held.c_str(), F_OK) == 0 ? held : again->url.substr(kUrlScheme.size()),
                 res->file);
        if (res->file.identity != again->file.identity) {
            fail(AVERROR(ESTALE));
        }
    } else {
        openFile(path, res->file);
    }

    auto* buffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (buffer == nullptr) {
        fail(AVERROR(ENOMEM));
    }
    res->io.reset(
        avio_alloc_context(buffer, kIoBufferSize, 0, &res->file, &readFile, nullptr, &seekFile));
    if (!res->io) {
        av_free(buffer);
        fail(AVERROR(ENOMEM));
    }

    // The name only helps the probe (by its extension); FFmpeg never opens it.
    res->url = again != nullptr
                   ? again->url
                   : std::string{kUrlScheme} + std::filesystem::absolute(path).string();
    const std::string& url = res->url;

    // Opened again, the file is what it was found to be the first time.
    const AVInputFormat* format = again != nullptr ? again->format->iformat : nullptr;
    if (format == nullptr) {
        const int probed =
            av_probe_input_buffer2(res->io.get(), &format, url.c_str(), nullptr, 0, 0);
        if (probed < 0) {
            fail(probed);
        }
    }
    if (format == nullptr || av_match_list(format->name, kAllowedFormats, ',') <= 0) {
        const char* name = format == nullptr              ? "?"
                           : format->long_name != nullptr ? format->long_name
                                                          : format->name;
        throw MediaError{format != nullptr && isPictureFormat(format->name)
                             ? MediaError::Reason::picture
                             : MediaError::Reason::unsupportedFormat,
                         name};
    }

    AVFormatContext* raw = avformat_alloc_context();
    if (raw == nullptr) {
        fail(AVERROR(ENOMEM));
    }
    raw->pb = res->io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->io_open = &refuseNestedOpen;

    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kAllowedFormats, 0);
    av_dict_set(&options, "enable_drefs", "0", 0);
    if (simpleEdits) {
        av_dict_set(&options, "advanced_editlist", "0", 0);
    }
    if (res->probedFar) {
        av_dict_set(&options, "analyzeduration", kFarProbe.seconds, 0);
        av_dict_set(&options, "probesize", kFarProbe.bytes, 0);
    }
    // On failure avformat_open_input frees the context itself: adopt it only on success.
    const int opened = avformat_open_input(&raw, url.c_str(), format, &options);
    av_dict_free(&options);
    if (opened < 0) {
        failOpening(opened);
    }
    res->format.reset(raw);
    res->joinedBytes = widenRawSoundPackets(raw);
    const std::string_view name{raw->iformat->name};
    res->countsStamps = name == "ac3" || name == "eac3";
    // Refused before the streams are probed: probing each of them is the long part.
    if (countAudioStreams(raw) > kMostAudioTracks) {
        throw MediaError{MediaError::Reason::tooManyTracks, {}};
    }

    for (unsigned i = 0; i < raw->nb_streams; ++i) {
        res->headerTimings.push_back(
            {.start = raw->streams[i]->start_time, .duration = raw->streams[i]->duration});
    }
    res->file.budget = kLongestStretchWithoutPacket;
    const int info = avformat_find_stream_info(res->format.get(), nullptr);
    if (info < 0) {
        failOpening(info);
    }
    if (countAudioStreams(raw) > kMostAudioTracks) {
        throw MediaError{MediaError::Reason::tooManyTracks, {}};
    }
    if (!res->probedFar && soundUnprobed(raw)) {
        return openResources(path, simpleEdits, res.get(), true);
    }
    return res;
}

namespace {

double seconds(std::int64_t value, AVRational base) {
    return static_cast<double>(value) * av_q2d(base);
}

// How far a stream's sound runs past the stamp of `packet`, in its ticks. Ogg's reader
// gives a stream's last packet the page's end position less the packet's stamp as its
// length, kept unsigned 32-bit: where the encoder trimmed the end to before that stamp
// (into the packet before, or an empty last packet after one that ran to the end), it
// comes out just under 2^32 ticks, more than a hundred hours at 8 kHz. Read as the
// negative number it is, it puts the end where the page says (and the caller ends the
// stream there). No other length of 2^31 ticks or more is real sound either (at least 6
// hours in a packet).
std::int64_t lengthToEnd(const AVPacket& packet) {
    constexpr std::int64_t kWrap = std::int64_t{1} << 32;
    if (packet.duration >= kWrap / 2 && packet.duration < kWrap) {
        return packet.duration - kWrap;
    }
    return std::max<std::int64_t>(packet.duration, 0);
}

// Where every stream ends, in seconds from `start`, by reading every packet once; NaN for
// a stream without timed packets. A read error ends the scan: a damaged file lasts as
// long as what can be read of it. The packets come mended (see Resources::mendJump()).
// `read` gives the next packet like av_read_frame().
template <typename Read>
std::vector<double> scanStreamEnds(AVFormatContext* ctx, double start, const Read& read) {
    PacketPtr packet{av_packet_alloc()};
    if (!packet) {
        fail(AVERROR(ENOMEM));
    }
    std::vector<double> ends(ctx->nb_streams, kUnknown);
    while (read(packet.get()) >= 0) {
        const auto index = static_cast<std::size_t>(packet->stream_index);
        const std::int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // A packet without data holds no media, whatever length it is given.
        if (ts != AV_NOPTS_VALUE && packet->size > 0 && index < ends.size()) {
            const std::int64_t length = lengthToEnd(*packet);
            // In seconds before adding: a damaged stamp near the end of the 64-bit range
            // must not overflow.
            const AVRational base = ctx->streams[index]->time_base;
            const double at = seconds(ts, base) - start;
            const double end = at + seconds(length, base);
            // A trimmed end is where the stream ends, even before the end of the packet
            // before.
            ends[index] = std::isnan(ends[index]) || length < 0 ? end : std::max(ends[index], end);
        }
        av_packet_unref(packet.get());
    }
    return ends;
}

// Whether the lengths FFmpeg gives the tracks of `format` are not to be believed. Ogg holds
// no lengths: its reader takes them from the last page's sample position, and counts that
// from the track's first stamp for Vorbis but from 0 for Opus, so an Opus stream that starts
// late (a live capture) would seem to last as long as its start and its sound together.
// ASF (WMA, WMV) gives every track the whole file's length: a sound track that ends before
// the video would seem cut short. An AVI header may count frames its track never holds
// (FFmpeg's own writer counts a sound's delay so, and then writes the sound from 0, where
// every reader plays it): that track too would seem cut short.
bool lengthsUnreliable(const AVInputFormat* format) {
    const std::string_view name{format->name};
    return name == "ogg" || name == "asf" || name == "avi";
}

// Whether FFmpeg made up the timing of stream `i`: a stream whose start neither the header
// gave nor the probe found in a packet (its sound starts after the stretch the probe
// reads: audio that starts ten seconds into a video) is given the recording's start and
// length, in place of any length the header gave. Such a track would seem to run to the
// recording's end, and its sound, ending sooner, to be cut short.
bool timingMadeUp(const AVFormatContext* ctx, unsigned i, const std::vector<HeaderTiming>& header) {
    const AVStream* st = ctx->streams[i];
    if (ctx->duration_estimation_method != AVFMT_DURATION_FROM_STREAM ||
        ctx->start_time == AV_NOPTS_VALUE || ctx->duration == AV_NOPTS_VALUE ||
        i >= header.size() || header[i].start != AV_NOPTS_VALUE ||
        header[i].duration == st->duration) {
        return false;
    }
    return st->start_time == av_rescale_q(ctx->start_time, AV_TIME_BASE_Q, st->time_base) &&
           st->duration == av_rescale_q(ctx->duration, AV_TIME_BASE_Q, st->time_base);
}

// Where every stream ends by its own timing, in seconds from `start`; NaN where unknown
// (or made up: see timingMadeUp()).
std::vector<double> declaredStreamEnds(const AVFormatContext* ctx, double start,
                                       const std::vector<HeaderTiming>& header) {
    std::vector<double> ends(ctx->nb_streams, kUnknown);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        if (st->duration == AV_NOPTS_VALUE || st->duration < 0 || timingMadeUp(ctx, i, header)) {
            continue;
        }
        const double first =
            st->start_time != AV_NOPTS_VALUE ? seconds(st->start_time, st->time_base) : start;
        ends[i] = first + seconds(st->duration, st->time_base) - start;
    }
    return ends;
}

} // namespace

MediaInput::MediaInput(std::unique_ptr<Resources> resources)
    : m_resources{std::move(resources)}, m_fileIdentity{m_resources->file.identity} {}

MediaInput::~MediaInput() = default;

AVFormatContext* MediaInput::context() const {
    return m_resources->format.get();
}

int MediaInput::readPacket(AVPacket* packet) {
    return m_resources->readPacket(packet);
}

std::unique_ptr<MediaInput> MediaInput::open(const std::filesystem::path& path, Use use) {
    // Sorvane writes no log, and FFmpeg's chatter would break the command line's output.
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        av_log_set_level(AV_LOG_QUIET);
        av_max_alloc(kLargestAllocation);
    });
    if (use == Use::measuring) {
        if (auto lean = openAs(path, true, true)) {
            return lean;
        }
    }
    return openAs(path, false, use != Use::exporting);
}

// With `simpleEdits`, edit lists are only applied as a shift of each track's start (and
// the codec's own priming skipped); when the tracks then do not end where the container
// says the edited recording ends, they did more than that: no input is returned. Without
// `measure`, what the container does not say is left unknown.
std::unique_ptr<MediaInput> MediaInput::openAs(const std::filesystem::path& path, bool simpleEdits,
                                               bool measure) {
    std::unique_ptr<MediaInput> input{new MediaInput{openResources(path, simpleEdits)}};
    input->m_simpleEdits = simpleEdits;
    input->readProperties();
    const AVFormatContext* ctx = input->context();
    // A header may claim any length: one longer than the file's bytes could hold is
    // checked against the packets (a fragment stamped 99 hours late claims 99 hours).
    const auto believable = [&] {
        const double claimed = seconds(ctx->duration, AV_TIME_BASE_Q);
        struct stat st {};
        return claimed <= kLongestHole ||
               (::fstat(input->m_resources->file.fd, &st) == 0 &&
                static_cast<double>(st.st_size) >= claimed * kFewestBytesPerSecond);
    };
    const bool exact = ctx->duration != AV_NOPTS_VALUE &&
                       ctx->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE &&
                       believable();
    const std::vector<HeaderTiming>& header = input->m_resources->headerTimings;
    if (exact) {
        input->m_streamEnds = declaredStreamEnds(ctx, input->m_startTime, header);
    }
    const auto timed = [&input](const std::vector<int>& streams) {
        return std::any_of(streams.begin(), streams.end(), [&input](int i) {
            return std::isfinite(input->m_streamEnds[static_cast<std::size_t>(i)]);
        });
    };
    bool madeUp = false;
    for (const auto& streams : {input->m_audioStreams, input->m_videoStreams}) {
        for (const int i : streams) {
            madeUp = madeUp || timingMadeUp(ctx, static_cast<unsigned>(i), header);
        }
    }
    const bool movFamily = std::string_view{ctx->iformat->name}.starts_with("mov,");
    // Without its edit lists applied, an MP4 track that starts late has no start of its own
    // for FFmpeg: opened with them, it has.
    if (simpleEdits && movFamily && madeUp) {
        return nullptr;
    }
    // A container whose tracks carry no timing of their own (Matroska) gives only a total
    // that may or may not count a late first timestamp, Ogg's reader counts some tracks'
    // lengths from 0 rather than from their first stamp, and a track's timing may be made
    // up: the packets tell.
    if (!measure) {
        input->m_streamEnds.resize(ctx->nb_streams, kUnknown);
    } else if (!exact || lengthsUnreliable(ctx->iformat) ||
               !(timed(input->m_audioStreams) || timed(input->m_videoStreams)) || madeUp) {
        // FFmpeg only guessed the length from the bit rate (an MP3 without a header frame,
        // raw AAC), or has none: read through a second opening, so that this one stays at
        // the start.
        const auto scan = openResources(path, simpleEdits, input->m_resources.get());
        input->m_streamEnds =
            scanStreamEnds(scan->format.get(), input->m_startTime,
                           [&scan](AVPacket* packet) { return scan->readPacket(packet); });
    }
    // The recording lasts as long as its longest track. The tracks' own timing is what
    // the media really holds; a container header may claim anything.
    double longest = kUnknown;
    for (const auto& streams : {input->m_audioStreams, input->m_videoStreams}) {
        for (const int i : streams) {
            const double end = input->m_streamEnds[static_cast<std::size_t>(i)];
            if (std::isfinite(end) && (std::isnan(longest) || end > longest)) {
                longest = end;
            }
        }
    }
    if (simpleEdits && movFamily && exact) {
        // Unedited tracks run on past the edited end by the codecs' priming at most.
        const double edited = seconds(ctx->duration, AV_TIME_BASE_Q);
        if (std::isnan(longest) || std::abs(longest - edited) > kPrimingSlack) {
            return nullptr;
        }
        longest = edited;
    }
    if (std::isnan(longest)) {
        longest = exact ? seconds(ctx->duration, AV_TIME_BASE_Q) : measure ? 0.0 : kUnknown;
    }
    input->m_duration = longest;
    for (double& end : input->m_streamEnds) {
        if (!std::isfinite(end)) {
            end = longest;
        }
    }
    return input;
}

std::unique_ptr<MediaInput> MediaInput::reopen() const {
    std::unique_ptr<MediaInput> again{
        new MediaInput{openResources({}, m_simpleEdits, m_resources.get())}};
    again->m_simpleEdits = m_simpleEdits;
    again->readProperties();
    // What was measured of the file holds for it: no second pass through its packets.
    again->m_duration = m_duration;
    again->m_streamEnds = m_streamEnds;
    return again;
}

void MediaInput::readProperties() {
    const AVFormatContext* ctx = context();
    m_startTime =
        ctx->start_time != AV_NOPTS_VALUE ? seconds(ctx->start_time, AV_TIME_BASE_Q) : 0.0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const AVStream* st = ctx->streams[i];
        switch (st->codecpar->codec_type) {
        case AVMEDIA_TYPE_AUDIO:
            m_audioStreams.push_back(static_cast<int>(i));
            break;
        case AVMEDIA_TYPE_VIDEO:
            if ((st->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0) {
                m_videoStreams.push_back(static_cast<int>(i));
            }
            break;
        default:
            break;
        }
    }
}

std::optional<std::uint32_t> MediaInput::codecTag(int stream) const {
    const AVCodecParameters* par = context()->streams[stream]->codecpar;
    switch (par->codec_id) {
    case AV_CODEC_ID_NONE:
        return std::nullopt;
    case AV_CODEC_ID_H264:
        return kCodecAvc1;
    case AV_CODEC_ID_HEVC:
        return kCodecHvc1;
    case AV_CODEC_ID_MPEG4:
        return kCodecMp4v;
    default:
        break;
    }
    if (par->codec_tag != 0) {
        // FFmpeg stores tags with the first character in the lowest byte.
        const std::uint32_t t = par->codec_tag;
        return ((t & 0xffU) << 24) | ((t & 0xff00U) << 8) | ((t >> 8) & 0xff00U) | (t >> 24);
    }
    char code[5] = "    ";
    const char* name = avcodec_get_name(par->codec_id);
    for (std::size_t i = 0; i < 4 && name[i] != '\0'; ++i) {
        code[i] = name[i];
    }
    return fourCharCode(code);
}

std::optional<std::array<std::int32_t, 9>> MediaInput::displayMatrix(int stream) const {
    std::size_t size = 0;
    const std::uint8_t* data =
        av_stream_get_side_data(context()->streams[stream], AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (data == nullptr || size < 9 * sizeof(std::int32_t)) {
        return std::nullopt;
    }
    std::array<std::int32_t, 9> matrix{};
    std::memcpy(matrix.data(), data, sizeof matrix);
    return matrix;
}

VideoFormat MediaInput::videoFormat(int stream) const {
    const AVStream* st = context()->streams[stream];
    const AVCodecParameters* par = st->codecpar;
    VideoFormat format;
    const auto usable = [](AVRational r) { return r.num > 0 && r.den > 0; };
    const AVRational rate = usable(st->avg_frame_rate) ? st->avg_frame_rate
                            : usable(st->r_frame_rate) ? st->r_frame_rate
                                                       : AVRational{25, 1};
    format.rateNum = rate.num;
    format.rateDen = rate.den;
    format.width = std::max(par->width, 0);
    format.height = std::max(par->height, 0);
    if (usable(par->sample_aspect_ratio)) {
        format.aspectNum = par->sample_aspect_ratio.num;
        format.aspectDen = par->sample_aspect_ratio.den;
    }
    return format;
}

AudioFormat MediaInput::audioFormat(int stream) const {
    const AVCodecParameters* par = context()->streams[stream]->codecpar;
    return AudioFormat{.sampleRate = std::max(par->sample_rate, 0),
                       .channels = std::max(par->ch_layout.nb_channels, 0)};
}

std::int64_t MediaInput::bitRate(int stream) const {
    const AVCodecParameters* par = context()->streams[stream]->codecpar;
    if (par->bit_rate > 0) {
        return par->bit_rate;
    }
    // Raw sound: its sample width times its sample rate and channels (a damaged header
    // may claim absurd ones: the product is kept within range).
    const double bits = static_cast<double>(av_get_bits_per_sample(par->codec_id)) *
                        std::max(par->sample_rate, 0) * std::max(par->ch_layout.nb_channels, 0);
    return static_cast<std::int64_t>(std::min(bits, 1e15));
}

} // namespace sorvane::media
