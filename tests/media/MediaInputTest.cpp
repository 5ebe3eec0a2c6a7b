// Opening recordings: what may be opened at all, what is read of it, and that nothing a
// file names is ever opened.

#include "platform/media/MediaInput.h"
#include "platform/media/FfmpegPtr.h"
#include "platform/media/MediaError.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

#include <cmath>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane::media {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;
using test::Sound;

// The expected length of 2.0 s in the duration checks below comes from this tone, so a change here
// means changing those numbers too.
const Sound kTwoSeconds{.pieces = {test::tone(2.0)}};

// Fixtures live in one folder for the whole program.
class MediaInputTest : public ::testing::Test {
protected:
    // A reference to the shared folder, so files written by one test are still there for the next.
    // Names have to be chosen with the other tests in mind.
    FixtureDir& dir = test::sharedFixtureDir();
};

// Notices any open of `watched` from the moment it is made.
class OpenWatch {
public:
    // The watched file must already exist, because inotify_add_watch fails on a missing path.
    // IN_NONBLOCK and IN_CLOEXEC keep the descriptor from stalling a reader or leaking into a
    // program started later, such as ffmpeg.
    explicit OpenWatch(const fs::path& watched) : m_fd{inotify_init1(IN_NONBLOCK | IN_CLOEXEC)} {
        EXPECT_GE(m_fd, 0);
        EXPECT_GE(inotify_add_watch(m_fd, watched.c_str(), IN_OPEN | IN_ACCESS), 0);
    }
    // Closing the inotify descriptor also drops its watch and the events still queued. Copies are
    // deleted because two objects would close the same descriptor.
    ~OpenWatch() { ::close(m_fd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    // Polls with a timeout of 0, so it answers at once. The events are not read out, so after the
    // first open or read the answer stays true for the life of the object.
    [[nodiscard]] bool touched() const {
        pollfd p{m_fd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }

private:
    int m_fd;
};

// Builds one file per container and codec, then compares stream counts, length and codec tag with
// the table. Rows without video leave the codec empty, which skips the tag check.
TEST_F(MediaInputTest, ReadsTracksCodecsAndDuration) {
    using test::Video;
    const fs::path wav = test::makeSound(dir, "p.wav", kTwoSeconds);
    const fs::path m4a = test::makeSound(dir, "p.m4a", kTwoSeconds, {"-c:a", "aac"});
    const fs::path h264 = test::makeVideo(dir, "p.mp4", {.audioTracks = {kTwoSeconds}});
    const fs::path mjpeg = test::makeVideo(
        dir, "p.mov", {.videoArgs = {"-c:v", "mjpeg"}, .audioTracks = {kTwoSeconds}});
    const fs::path mpeg4 = test::makeVideo(
        dir, "p4.mp4", {.videoArgs = {"-c:v", "mpeg4"}, .audioTracks = {kTwoSeconds}});
    const fs::path twoTracks =
        test::makeVideo(dir, "two.mov", {.audioTracks = {kTwoSeconds, kTwoSeconds}});
    const fs::path mute = test::makeVideo(dir, "mute.mp4", {});
    // Cover art is a picture stream in FFmpeg, but the file is still only sound.
    const fs::path cover =
        test::makeWithFfmpeg(dir, "cover.mp3",
                             {"-i", "file:" + wav.string(), "-f", "lavfi", "-i",
                              "testsrc2=size=64x64:duration=0.04", "-map", "0", "-map", "1", "-c:a",
                              "libmp3lame", "-c:v", "mjpeg", "-disposition:v", "attached_pic"});

    const struct {
        fs::path file;
        std::size_t audio;
        std::size_t video;
        std::optional<std::uint32_t> codec; // of the first video track
    } cases[] = {
        {wav, 1, 0, {}},
        {m4a, 1, 0, {}},
        {cover, 1, 0, {}},
        {h264, 1, 1, kCodecAvc1},
        {mpeg4, 1, 1, kCodecMp4v},
        {mjpeg, 1, 1, fourCharCode("jpeg")},
        {twoTracks, 2, 1, kCodecAvc1},
        {mute, 0, 1, kCodecAvc1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        const auto input = MediaInput::open(c.file);
        EXPECT_EQ(input->audioStreams().size(), c.audio);
        // Fatal, unlike the audio count, because front() below must not be called on an empty
        // list.
        ASSERT_EQ(input->videoStreams().size(), c.video);
        // The tolerance leaves room for codecs that store whole frames: 1024 AAC samples at 48 kHz
        // are already about 0.021 s, and a file may carry padding at both ends.
        EXPECT_NEAR(input->duration(), 2.0, 0.06);
        if (c.codec) {
            EXPECT_EQ(input->codecTag(input->videoStreams().front()), c.codec);
        }
        // Streams are listed in file order.
        EXPECT_TRUE(std::is_sorted(input->audioStreams().begin(), input->audioStreams().end()));
    }
}

// The angle is read back through FFmpeg's own av_display_rotation_get, so the test depends on what
// the matrix means and not on its raw numbers.
TEST_F(MediaInputTest, ReadsTheDisplayMatrix) {
    const fs::path rotated = test::makeVideo(dir, "rotated.mp4", {.rotation = 90});
    const fs::path upright = test::makeVideo(dir, "upright.mp4", {});
    const auto input = MediaInput::open(rotated);
    const auto matrix = input->displayMatrix(input->videoStreams().front());
    ASSERT_TRUE(matrix.has_value());
    // The sign only tells the direction of the turn, and conventions differ on it, so the size of
    // the angle is compared.
    EXPECT_NEAR(std::abs(av_display_rotation_get(matrix->data())), 90.0, 0.01);
    const auto plain = MediaInput::open(upright);
    const auto identity = plain->displayMatrix(plain->videoStreams().front());
    // An unrotated file may carry no matrix or one that turns by 0 degrees; both count as upright.
    EXPECT_TRUE(!identity || av_display_rotation_get(identity->data()) == 0.0);
}

TEST_F(MediaInputTest, TellsPicturesFromOtherFilesItCannotOpen) {
    using R = MediaError::Reason;
    const struct {
        const char* name;
        // The empty list also picks the way the file is made: with no arguments the subtitle text
        // is written directly, otherwise ffmpeg runs.
        std::vector<std::string> args; // to make it with ffmpeg; none: a subtitle file
        R reason;
    } cases[] = {
        {"still.png",
         {"-f", "lavfi", "-i", "color=c=red:s=16x16:d=0.04", "-frames:v", "1"},
         R::picture},
        {"still.jpg",
         {"-f", "lavfi", "-i", "color=c=red:s=16x16:d=0.04", "-frames:v", "1"},
         R::picture},
        {"talk.srt", {}, R::unsupportedFormat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file =
            c.args.empty()
                ? test::makeBytes(dir, c.name, "1\n00:00:00,000 --> 00:00:01,500\nHello\n\n")
                : test::makeWithFfmpeg(dir, c.name, c.args);
        // A plain try block instead of EXPECT_THROW, because the reason inside the exception is
        // what tells a picture from an unsupported format.
        try {
            (void)MediaInput::open(file);
            ADD_FAILURE() << "opened";
        } catch (const MediaError& e) {
            EXPECT_EQ(e.reason(), c.reason) << e.what();
        }
    }
}

// Most rows hold a playlist or manifest that points at a real sound by its full path, under a name
// that often claims to be a movie. The last row is a session description that names a network
// address instead.
TEST_F(MediaInputTest, RefusesFilesThatNameOtherFiles) {
    // The target has to be a playable file: were it missing or broken, opening a list could fail
    // for that reason and the test would prove nothing.
    const fs::path target = test::makeSound(dir, "named.wav", kTwoSeconds);
    const std::string path = target.string();
    const struct {
        const char* name;
        std::string content;
    } lists[] = {
        {"talk.mp4",
         "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n" + path + "\n#EXT-X-ENDLIST\n"},
        {"talk.m3u8", "#EXTM3U\n#EXTINF:2,\nfile:" + path + "\n"},
        {"list.mp4", "ffconcat version 1.0\nfile '" + path + "'\n"},
        {"play.mov", "<?xml version=\"1.0\"?><MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" "
                     "mediaPresentationDuration=\"PT2S\"><Period><AdaptationSet><Representation "
                     "id=\"a\" bandwidth=\"1\"><BaseURL>" +
                         path + "</BaseURL></Representation></AdaptationSet></Period></MPD>\n"},
        {"stream.mp4", "v=0\no=- 0 0 IN IP4 127.0.0.1\ns=x\nc=IN IP4 127.0.0.1\nt=0 0\n"
                       "m=audio 5004 RTP/AVP 0\n"},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.name);
        const fs::path file = test::makeBytes(dir, list.name, list.content);
        // Made after the target is written and anew for each row, so only opens during the two
        // calls below can set it off.
        const OpenWatch watch{target};
        EXPECT_THROW((void)MediaInput::open(file), MediaError);
        // The measuring mode is tried as well, since a refusal in one mode says nothing about the
        // other.
        EXPECT_THROW((void)MediaInput::open(file, MediaInput::Use::measuring), MediaError);
        EXPECT_FALSE(watch.touched()) << "the named file was opened";
    }
    // The counter-check: opening the target itself must trip a watch. Without it, a watch that
    // reported nothing would let all the rows above pass.
    const OpenWatch control{target};
    (void)MediaInput::open(target);
    EXPECT_TRUE(control.touched()) << "the watch sees nothing";
}

TEST_F(MediaInputTest, APathIsAPathWhateverItBeginsWith) {
    const fs::path source = test::makeSound(dir, "plain.wav", kTwoSeconds);
    const fs::path previous = fs::current_path();
    // The names below are relative, so they resolve only from inside the fixture folder. The
    // working directory belongs to the whole process and is put back at the end; the checks in
    // between are non-fatal so that the last line is reached.
    fs::current_path(dir.path());
    for (const char* name : {"-dash.wav", "http:example.com.wav", "concat:plain.wav|plain.wav",
                             "pipe:0", "file:plain.wav", "~home.wav"}) {
        SCOPED_TRACE(name);
        // Each name becomes a real file with the same 2 s of sound. Read as a URL, "pipe:0" would
        // mean standard input; read as a path, it is just this copy.
        fs::copy_file(source, name, fs::copy_options::overwrite_existing);
        std::unique_ptr<MediaInput> input;
        EXPECT_NO_THROW(input = MediaInput::open(name));
        // The pointer stays null if open threw, which has already been reported as a failure.
        if (input) {
            EXPECT_NEAR(input->duration(), 2.0, 0.01);
        }
    }
    // None of these exists as a file, so none of them may open, whatever FFmpeg would
    // make of the name.
    for (const char* name : {"-", "pipe:", "http://127.0.0.1:9/x.mp4", "concat:plain.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW((void)MediaInput::open(name), MediaError);
    }
    fs::current_path(previous);
}

TEST_F(MediaInputTest, OnlyRegularFilesAreRead) {
    const fs::path fifo = dir.file("pipe.wav");
    // mkfifo fails if the name is already taken, so no other fixture may be called pipe.wav.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A FIFO without a writer would block a reader forever; it is refused at once.
    for (const fs::path& p :
         {fs::path{dir.path()}, fifo, fs::path{"/dev/zero"}, dir.file("missing.wav")}) {
        SCOPED_TRACE(p.string());
        // The four paths are a folder, a FIFO, a character device that yields zeros without end,
        // and a name that does not exist.
        EXPECT_THROW((void)MediaInput::open(p), MediaError);
    }
}

TEST_F(MediaInputTest, DistrustsALengthTheTracksDoNotHave) {
    const fs::path real =
        test::makeVideo(dir, "claim.mp4", {.seconds = 2.0, .audioTracks = {kTwoSeconds}});
    std::string bytes = test::fileContents(real);
    // The movie header's duration (version 0: after size, type, flags, two dates and the
    // time scale) says 24 days.
    const std::size_t mvhd = bytes.find("mvhd");
    ASSERT_NE(mvhd, std::string::npos);
    // Steps over the four-byte type, the version and flags, both dates and the time scale, which
    // puts the duration 20 bytes after the start of "mvhd".
    const std::size_t at = mvhd + 4 + 4 + 4 + 4 + 4;
    for (int i = 0; i < 4; ++i) {
        // The field is big-endian, so the bytes 7f ff ff ff make 2147483647, the largest value
        // that is still positive as a signed 32-bit number. At 1000 units per second that is about
        // 24.8 days.
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>(i == 0 ? 0x7f : 0xff);
    }
    const fs::path claim = test::makeBytes(dir, "claim-long.mp4", bytes);
    for (const auto use : {MediaInput::Use::any, MediaInput::Use::measuring}) {
        // Both modes must report the 2 s that the tracks really hold instead of the header's
        // claim.
        EXPECT_NEAR(MediaInput::open(claim, use)->duration(), 2.0, 0.06);
    }
}

// An Ogg encoder may trim the end to before the last packet's stamp (the sound ends inside
// the packet before): FFmpeg's reader then gives the last packet a length just under 2^32
// ticks, and at 8 kHz the recording claimed 149 hours and was refused. It ends where the
// last page says.
TEST_F(MediaInputTest, EndsOggWhereItsLastPageSays) {
    const fs::path made = test::makeWithFfmpeg(dir, "made.ogg",
                                               {"-f", "lavfi", "-i", "sine=f=440:r=8000", "-af",
                                                "atrim=end_sample=9505", "-c:a", "libvorbis"});
    std::string bytes = test::fileContents(made);
    // The last page's granule position (after "OggS", the version and the flags) ends the
    // stream at sample 9400, before the last packet's stamp; its check sum, over the page
    // with the sum's own four bytes as 0, made again.
    const std::size_t page = bytes.rfind("OggS");
    ASSERT_NE(page, std::string::npos);
    ASSERT_GT(bytes.size(), page + 27);
    const std::int64_t end = 9400;
    for (int i = 0; i < 8; ++i) {
        bytes[page + 6 + static_cast<std::size_t>(i)] = static_cast<char>((end >> (8 * i)) & 0xff);
    }
    for (std::size_t i = 22; i < 26; ++i) {
        bytes[page + i] = 0;
    }
    std::uint32_t sum = 0;
    for (std::size_t i = page; i < bytes.size(); ++i) {
        sum ^= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 24;
        for (int bit = 0; bit < 8; ++bit) {
            sum = (sum & 0x80000000U) != 0 ? (sum << 1) ^ 0x04c11db7U : sum << 1;
        }
    }
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[page + 22 + i] = static_cast<char>((sum >> (8 * i)) & 0xff);
    }
    const fs::path trimmed = test::makeBytes(dir, "trimmed.ogg", bytes);
    EXPECT_NEAR(MediaInput::open(trimmed)->duration(), 9400.0 / 8000.0, 1e-3);
}

TEST_F(MediaInputTest, TimesALateFirstStampFromTheRecordingsStart) {
    // Tracks whose first stamp is 2 s: the recording starts there and lasts 2 s. Matroska
    // gives its tracks no length of their own, and its total counts from 0; Ogg's reader
    // counts an Opus track's length from 0 but a Vorbis track's from its first stamp.
    const fs::path wav = test::makeSound(dir, "late-source.wav", kTwoSeconds);
    // Encodes the same 2 s each time and lets -output_ts_offset move all stamps by 2 s, so only
    // container and codec differ between the rows.
    const auto late = [&](const char* name, const char* codec) {
        return test::makeWithFfmpeg(
            dir, name, {"-i", "file:" + wav.string(), "-c:a", codec, "-output_ts_offset", "2"});
    };
    const struct {
        const char* name;
        fs::path file;
    } cases[] = {
        {"matroska flac", late("late.mka", "flac")},
        {"ogg opus", late("late.opus", "libopus")},
        {"ogg vorbis", late("late.ogg", "libvorbis")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto use : {MediaInput::Use::any, MediaInput::Use::measuring}) {
            const auto input = MediaInput::open(c.file, use);
            EXPECT_NEAR(input->startTime(), 2.0, 0.06);
            EXPECT_NEAR(input->duration(), 2.0, 0.06);
            // The end of a stream is counted from the recording's start: sound stamped from 2 s to
            // 4 s ends at 2.0, not at 4.0.
            EXPECT_NEAR(input->streamEnd(input->audioStreams().front()), 2.0, 0.06);
        }
    }
}

// Two seconds of tone from `delay` seconds into 12 s of video, in the codecs `codecs` give.
fs::path soundInVideo(const FixtureDir& dir, const char* name, double delay,
                      const std::vector<std::string>& codecs) {
    const fs::path wav = test::makeSound(dir, "tone-source.wav", kTwoSeconds);
    std::vector<std::string> args{"-itsoffset", std::to_string(delay),
                                  "-i",         "file:" + wav.string(),
                                  "-f",         "lavfi",
                                  "-i",         "testsrc2=size=64x64:rate=25:duration=12",
                                  "-map",       "1:v",
                                  "-map",       "0:a"};
    args.insert(args.end(), codecs.begin(), codecs.end());
    return test::makeWithFfmpeg(dir, name, args);
}

// A sound track that starts well into a video (past what FFmpeg's probe reads) is given the
// recording's start and length by FFmpeg, one in ASF is always given the file's length, and
// an AVI header may count frames the track does not hold: such tracks seemed to run on
// past their sound, which then seemed cut short ("the file ends before its sound does").
// Each ends where its packets do.
TEST_F(MediaInputTest, ASoundTrackEndsWhereItsPacketsDoNotWhereTheVideoDoes) {
    const std::vector<std::string> h264{"-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"};
    const struct {
        const char* name;
        fs::path file;
        double soundEnd;
    } cases[] = {
        {"matroska, sound from 8 s", soundInVideo(dir, "late-sound.mkv", 8.0, h264), 10.0},
        {"mp4, sound from 8 s", soundInVideo(dir, "late-sound.mp4", 8.0, h264), 10.0},
        {"wmv, sound to 2 s",
         soundInVideo(dir, "short-sound.wmv", 0.0, {"-c:v", "wmv2", "-c:a", "wmav2"}), 2.0},
        // The writer counts the delay in the header, but writes the sound from 0.
        {"avi, sound put off 1.5 s in its header alone",
         soundInVideo(dir, "put-off-sound.avi", 1.5, {"-c:v", "mjpeg", "-c:a", "libmp3lame"}), 2.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto use : {MediaInput::Use::any, MediaInput::Use::measuring}) {
            const auto input = MediaInput::open(c.file, use);
            EXPECT_NEAR(input->duration(), 12.0, 0.1);
            EXPECT_NEAR(input->streamEnd(input->audioStreams().front()), c.soundEnd, 0.1);
        }
    }
}

// MPEG-TS and MPEG-PS tell a track's format only in its packets: of sound that starts past
// the five seconds FFmpeg's probe reads, it found no rate or channels, and the recording
// could not be measured. Such a file is probed further.
TEST_F(MediaInputTest, FindsTheFormatOfSoundThatStartsPastTheProbe) {
    for (const char* name : {"late-sound.ts", "late-sound.mpg"}) {
        SCOPED_TRACE(name);
        const fs::path file = soundInVideo(dir, name, 8.0, {"-c:v", "mpeg2video", "-c:a", "mp2"});
        for (const auto use : {MediaInput::Use::any, MediaInput::Use::measuring}) {
            const auto input = MediaInput::open(file, use);
            const int sound = input->audioStreams().front();
            const AVCodecParameters& par = *input->context()->streams[sound]->codecpar;
            EXPECT_EQ(par.sample_rate, 44100);
            EXPECT_EQ(par.ch_layout.nb_channels, 1);
            EXPECT_NEAR(input->streamEnd(sound), 10.0, 0.1);
        }
    }
}

// Raw sound in WAV, AIFF and CAF comes in packets of a tenth of a second of whole samples
// at most, as long as FFmpeg's own packets at the least and never past 64 KB with their
// padding; every byte of the sound is read.
TEST_F(MediaInputTest, ReadsRawSoundATenthOfASecondAPacket) {
    const struct {
        const char* name;
        std::vector<std::string> args;
        int rate;
        int blockAlign;
        int packetBytes;
    } cases[] = {
        {"cd.wav", {"-ar", "44100", "-ac", "2", "-c:a", "pcm_s16le"}, 44100, 4, 17640},
        {"51.wav", {"-ar", "32000", "-ac", "6", "-c:a", "pcm_s24le"}, 32000, 18, 57600},
        {"phone.wav", {"-ar", "8000", "-ac", "1", "-c:a", "pcm_u8"}, 8000, 1, 4096},
        {"wide.w64", {"-ar", "96000", "-ac", "8", "-c:a", "pcm_f32le"}, 96000, 32, 65472},
        // Their readers' 4 KB packets, joined to a tenth of a second at most.
        {"cd.aiff", {"-ar", "44100", "-ac", "2", "-c:a", "pcm_s16be"}, 44100, 4, 16384},
        {"51.caf", {"-ar", "48000", "-ac", "6", "-c:a", "pcm_s24le"}, 48000, 18, 65376},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = test::makeSound(dir, c.name, kTwoSeconds, c.args);
        const auto input = MediaInput::open(file);
        PacketPtr packet{av_packet_alloc()};
        std::vector<int> sizes;
        while (input->readPacket(packet.get()) >= 0) {
            sizes.push_back(packet->size);
            av_packet_unref(packet.get());
        }
        ASSERT_GT(sizes.size(), 1u);
        std::int64_t total = 0;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            total += sizes[i];
            EXPECT_EQ(sizes[i] % c.blockAlign, 0) << "packet " << i;
            // The probe may read the first few at the reader's own size; the last is the rest.
            if (i + 1 < sizes.size() && i >= 4) {
                EXPECT_EQ(sizes[i], c.packetBytes) << "packet " << i;
            }
        }
        EXPECT_EQ(total, std::int64_t{2} * c.rate * c.blockAlign);
    }
}

// Raw AC3 has no stamps of its own: the reader's, made up of rounded frame durations, fell
// behind the sound by 0.02 % at 44.1 kHz. Its packets are stamped by their samples.
TEST_F(MediaInputTest, StampsRawAc3ByItsSamples) {
    for (const char* name : {"raw.ac3", "raw.eac3"}) {
        SCOPED_TRACE(name);
        const std::string codec = fs::path{name}.extension().string().substr(1);
        const fs::path file =
            test::makeSound(dir, name, kTwoSeconds, {"-ar", "44100", "-c:a", codec});
        const auto input = MediaInput::open(file);
        const AVStream& stream = *input->context()->streams[0];
        PacketPtr packet{av_packet_alloc()};
        std::int64_t samples = 0;
        std::int64_t lastEnd = 0;
        int packets = 0;
        while (input->readPacket(packet.get()) >= 0) {
            const std::int64_t exact =
                av_rescale_q(samples, AVRational{1, 44100}, stream.time_base);
            EXPECT_EQ(packet->pts, exact) << "packet " << packets;
            samples += 1536;
            lastEnd = packet->pts + packet->duration;
            ++packets;
            av_packet_unref(packet.get());
        }
        ASSERT_GT(packets, 50);
        EXPECT_EQ(lastEnd, av_rescale_q(samples, AVRational{1, 44100}, stream.time_base));
        EXPECT_NEAR(input->duration(), static_cast<double>(samples) / 44100.0, 1e-4);
    }
}

TEST_F(MediaInputTest, MeasuringOpensTheSameTimeline) {
    const fs::path m4a = test::makeSound(dir, "same.m4a", kTwoSeconds, {"-c:a", "aac"});
    // An audio track that starts 1.5 s late: an empty edit before the sound.
    const fs::path delayed = test::makeWithFfmpeg(
        dir, "delayed.mp4", {"-itsoffset", "1.5", "-i", "file:" + m4a.string(), "-c", "copy"});
    for (const fs::path& file : {m4a, delayed}) {
        SCOPED_TRACE(file.filename().string());
        const auto normal = MediaInput::open(file);
        const auto lean = MediaInput::open(file, MediaInput::Use::measuring);
        // Compared with the normal opening instead of a fixed number and without a loose
        // tolerance: a time found in one mode has to mean the same moment in the other.
        EXPECT_DOUBLE_EQ(lean->duration(), normal->duration());
        EXPECT_DOUBLE_EQ(lean->startTime(), normal->startTime());
    }
}

} // namespace
} // namespace sorvane::media
