#pragma once
// One recording opened for reading: the single place where Sorvane decides what may be
// opened and how. Everything that reads a recording (analysis, export) opens it here.
//
// Opening rules, so that a hostile file cannot make FFmpeg reach anything else:
//  - the path is a path: it is opened by us as a regular local file (never parsed as a
//    URL or protocol, whatever it begins with: "-", "http:", "concat:", "pipe:" ...);
//    directories, FIFOs and devices are refused before anything is read;
//  - only demuxers of self-contained recordings are accepted (MP4/QuickTime/M4A, MP3,
//    WAV, ADTS AAC, AIFF, CAF, Matroska/WebM, Ogg, FLAC, AVI, MPEG-PS/TS, ASF, FLV and a
//    few raw audio formats). Playlists and lists of other files (HLS, DASH, concat,
//    IMF ...) and everything else are refused after probing, before their header is read;
//  - any nested open a demuxer attempts (external references, playlist entries) is refused,
//    and the protocol whitelist is "file" for good measure.
//
// Properties, all read once in open(), so later calls are plain getters:
//  - duration(): seconds; where the longest audio or video track ends by the tracks' own
//    timing when FFmpeg knows it exactly (a container header that claims more is not
//    believed), otherwise (FFmpeg only guessed from the bit rate, or knows nothing) the
//    end of the last packet, found by reading through the packets once. May be 0,
//    negative or not finite for broken files: the caller decides what that means.
//  - audioStreams()/videoStreams(): stream indices in file order. Attached pictures
//    (cover art) are not video.
//  - codecTag(): the four-character code of a stream's codec, see fourCharCode().
//  - displayMatrix(): the stream's display matrix (FFmpeg's 3x3 layout, 16.16 fixed point
//    with the last column 2.30), if the file gives one.
//
// Limits, so that an absurd file ends quickly and in little memory: more than 32 sound
// tracks are refused (the reason tooManyTracks). A jump in a stream's timestamps that is
// longer than ten minutes and than all the stream held before it, and (forward) more time
// than the file's bytes could hold at 2000 bytes a second, is damage, not a pause: from
// there on the stream's packets come from readPacket() restamped to go on where the
// stream left off, as a player plays them through, and duration() counts it so.
// Raw AC3 and E-AC3, which carry no stamps of their own, come stamped by their samples
// counted from the first packet (FFmpeg's readers add up rounded frame durations, which
// fall behind the sound). Restamping follows the reading from the start: a reader that
// seeks opens the recording again.
//
// open() throws MediaError: FFmpeg's or the system's text, or the reason notAFile,
// picture, unsupportedFormat (with the name of the format found) or tooManyTracks. A
// MediaInput belongs to one thread at a time; different MediaInputs are independent.

#include "model/Records.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVFormatContext;
struct AVPacket;

namespace sorvane::media {

// A four-character code as a 32-bit number, first character in the top byte
// (fourCharCode("avc1") == 0x61766331).
[[nodiscard]] constexpr std::uint32_t fourCharCode(const char (&code)[5]) {
    return (std::uint32_t{static_cast<unsigned char>(code[0])} << 24) |
           (std::uint32_t{static_cast<unsigned char>(code[1])} << 16) |
           (std::uint32_t{static_cast<unsigned char>(code[2])} << 8) |
           std::uint32_t{static_cast<unsigned char>(code[3])};
}

inline constexpr std::uint32_t kCodecAvc1 = fourCharCode("avc1"); // H.264
inline constexpr std::uint32_t kCodecHvc1 = fourCharCode("hvc1"); // HEVC
inline constexpr std::uint32_t kCodecMp4v = fourCharCode("mp4v"); // MPEG-4 Visual

// Which file on disk: its device and inode.
struct FileIdentity {
    std::uint64_t device{0};
    std::uint64_t inode{0};
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class MediaInput {
public:
    // What the opening is for. Measuring only reads the sound in order, from the start:
    // where the edit lists of an MP4/QuickTime file do no more than skip the codecs'
    // priming, their full application (which rebuilds the sample index, twice its size
    // for a moment: 20 MB for three hours of AAC) is left out. The sound and the timeline
    // are the same either way; where they would differ the file is opened like for any
    // other use.
    // Exporting reads the packets and needs no length: where the container does not say
    // how long the recording and its tracks are, duration() and streamEnd() are left
    // unknown (not finite) instead of found by a pass through the packets.
    enum class Use { any, measuring, exporting };

    // Opens `path` under the rules above and reads its properties. Throws MediaError.
    [[nodiscard]] static std::unique_ptr<MediaInput> open(const std::filesystem::path& path,
                                                          Use use = Use::any);

    // A second, independent opening of the same file (the one this input holds, whatever
    // its path names by now), at the start of the recording, with the properties this
    // one read: no second pass through the packets. Throws MediaError.
    [[nodiscard]] std::unique_ptr<MediaInput> reopen() const;

    ~MediaInput();
    MediaInput(const MediaInput&) = delete;
    MediaInput& operator=(const MediaInput&) = delete;

    // The demuxer, positioned at the start of the recording. Owned by this object.
    [[nodiscard]] AVFormatContext* context() const;

    // The next packet, as av_read_frame() gives it, jumps in time mended (see Limits);
    // every reader of the recording reads through this. A long stretch of bytes that
    // yields no packet at all (a megabyte run of zeros after the sound) ends the recording
    // there, as AVERROR_EOF, instead of being gathered in memory by FFmpeg's parser.
    [[nodiscard]] int readPacket(AVPacket* packet);

    // The file that was opened, whatever its path names by now.
    [[nodiscard]] FileIdentity fileIdentity() const { return m_fileIdentity; }

    [[nodiscard]] double duration() const { return m_duration; }
    // The container's first timestamp in seconds (0 for most files); stream timestamps
    // minus this give times from the start of the recording.
    [[nodiscard]] double startTime() const { return m_startTime; }

    // Where stream `stream` ends by its own timing (or, where it has none, the recording),
    // in seconds from the start. A reader that runs out of media well before it has
    // read a truncated file.
    [[nodiscard]] double streamEnd(int stream) const {
        return m_streamEnds.at(static_cast<std::size_t>(stream));
    }

    [[nodiscard]] const std::vector<int>& audioStreams() const { return m_audioStreams; }
    [[nodiscard]] const std::vector<int>& videoStreams() const { return m_videoStreams; }

    // avc1 for H.264, hvc1 for HEVC, mp4v for MPEG-4 Visual; for other codecs the tag the
    // file stores, or else a code made of the first four letters of FFmpeg's codec name.
    // No value when FFmpeg does not know the stream's codec at all.
    [[nodiscard]] std::optional<std::uint32_t> codecTag(int stream) const;

    [[nodiscard]] std::optional<std::array<std::int32_t, 9>> displayMatrix(int stream) const;

    // A video stream's frame rate (the average one, else the base one, else 25 fps), its
    // size and pixel shape; a sound stream's sample rate and channel count.
    [[nodiscard]] VideoFormat videoFormat(int stream) const;
    [[nodiscard]] AudioFormat audioFormat(int stream) const;
    // How many bits a second of stream `stream` takes in the file, as the file or, for raw
    // sound, its format says; 0 when neither says.
    [[nodiscard]] std::int64_t bitRate(int stream) const;

private:
    struct Resources;
    explicit MediaInput(std::unique_ptr<Resources> resources);
    // `again`: an opening of the same file, whose file (not `path`) is opened once more,
    // as the format found then, and probed as far. `probedFar`: read further to find what
    // the streams are (see kFarProbe).
    [[nodiscard]] static std::unique_ptr<Resources> openResources(const std::filesystem::path& path,
                                                                  bool simpleEdits,
                                                                  const Resources* again = nullptr,
                                                                  bool probedFar = false);
    [[nodiscard]] static std::unique_ptr<MediaInput> openAs(const std::filesystem::path& path,
                                                            bool simpleEdits, bool measure);
    void readProperties();

    std::unique_ptr<Resources> m_resources;
    bool m_simpleEdits{false};
    FileIdentity m_fileIdentity;
    double m_duration{0.0};
    double m_startTime{0.0};
    std::vector<int> m_audioStreams;
    std::vector<int> m_videoStreams;
    std::vector<double> m_streamEnds;
};

} // namespace sorvane::media
