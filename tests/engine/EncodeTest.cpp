// encode() on real recordings made at test time, checked with ffprobe and ffmpeg.

#include "engine/TambleEngine.h"
#include "engine/TambleError.h"
#include "model/Records.h"
#include "platform/media/MediaError.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;
using test::Piece;
using test::Sound;
using test::Video;

Piece tone(double seconds, double frequency) {
    return {.kind = Piece::tone, .seconds = seconds, .frequency = frequency};
}

const Sound kToneSound{
    .pieces = {tone(1.0, 440), {.kind = Piece::silence, .seconds = 1.0}, tone(1.0, 660)}};

Analysis analysisWith(std::vector<Segment> keeps, OutputFileType type) {
    Analysis a;
    a.duration = 3.0;
    a.keeps = std::move(keeps);
    a.outputFileType = type;
    a.outputExtension = std::string{extensionFor(type)};
    return a;
}

std::string probeText(const fs::path& file, const std::vector<std::string>& args) {
    return test::ffprobe(file, args);
}

double probeNumber(const fs::path& file, const std::vector<std::string>& args) {
    return std::stod(probeText(file, args));
}

double formatDuration(const fs::path& file) {
    return probeNumber(file, {"-show_entries", "format=duration", "-of", "default=nw=1:nk=1"});
}

// "codec_type:codec_name" of every stream, in order.
std::vector<std::string> streams(const fs::path& file) {
    std::istringstream lines{
        probeText(file, {"-show_entries", "stream=codec_type,codec_name", "-of", "default=nw=1"})};
    std::vector<std::string> result;
    std::string name;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("codec_name=", 0) == 0) {
            name = line.substr(11);
        } else if (line.rfind("codec_type=", 0) == 0) {
            result.push_back(line.substr(11) + ":" + name);
        }
    }
    return result;
}

std::string rotation(const fs::path& file) {
    std::string text = probeText(file, {"-select_streams", "v:0", "-show_entries",
                                        "stream_side_data=rotation", "-of", "default=nw=1:nk=1"});
    text.erase(std::remove(text.begin(), text.end(), '\n'), text.end());
    return text;
}

constexpr double kFlashes[] = {1.00, 2.52, 3.80, 5.16, 6.40, 7.32};

// The presentation times of the first picture track's packets, in its own ticks, in order;
// and the length of a tick in seconds.
struct PictureTimes {
    std::vector<std::int64_t> stamps;
    double tick{0.0};
};
PictureTimes pictureTimes(const fs::path& file) {
    PictureTimes times;
    std::istringstream base{probeText(
        file, {"-select_streams", "v:0", "-show_entries", "stream=time_base", "-of", "csv=p=0"})};
    char slash = 0;
    double num = 0.0;
    double den = 0.0;
    base >> num >> slash >> den;
    times.tick = num / den;
    std::istringstream lines{probeText(
        file, {"-select_streams", "v:0", "-show_entries", "packet=pts", "-of", "csv=p=0"})};
    for (std::string line; std::getline(lines, line);) {
        times.stamps.push_back(std::stoll(line));
    }
    std::sort(times.stamps.begin(), times.stamps.end());
    return times;
}

// Onsets, in seconds of the output, of the beeps (ends of silence), measured by ffmpeg
// itself; the flashes are test::flashOnsets().
std::vector<double> beepOnsets(const fs::path& file) {
    const test::ToolResult r =
        test::runTool({"ffmpeg", "-nostdin", "-hide_banner", "-i", "file:" + file.string(), "-vn",
                       "-af", "silencedetect=n=-30dB:d=0.03", "-f", "null", "-"});
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<double> onsets;
    constexpr std::string_view kEnd = "silence_end: ";
    for (auto at = r.output.find(kEnd); at != std::string::npos; at = r.output.find(kEnd, at + 1)) {
        onsets.push_back(std::stod(r.output.substr(at + kEnd.size())));
    }
    // A file that ends in silence ends that silence at its end: no beep there.
    if (!onsets.empty() && std::abs(onsets.back() - formatDuration(file)) < 0.05) {
        onsets.pop_back();
    }
    return onsets;
}

// White flashes with beeps at the same instants, on the frame grid; short key frame
// intervals (and B-frames where the codec has them) so that copying has to snap and
// reorder. Made in every container a recording may come in, with its usual codecs.
struct FlashCodecs {
    std::vector<std::string> video;
    std::vector<std::string> audio;
    // "video:<codec>,audio:<codec>" of a fast copy: copied where the output holds the
    // codec as it is, re-encoded (H.264, AAC) where it does not.
    std::string copy;
};

const std::map<std::string, FlashCodecs, std::less<>>& flashFixtures() {
    const std::vector<std::string> h264{"-c:v", "libx264", "-preset", "veryfast", "-g",
                                        "12",   "-bf",     "3",       "-pix_fmt", "yuv420p"};
    static const std::map<std::string, FlashCodecs, std::less<>> fixtures{
        {"flashes.mp4", {h264, {"-c:a", "aac"}, "video:h264,audio:aac"}},
        {"flashes.mov", {h264, {"-c:a", "aac", "-ar", "48000"}, "video:h264,audio:aac"}},
        // Matroska stamps in milliseconds: an AAC frame at 48 kHz lasts 21.33 ms, not 21.
        {"flashes.mkv", {h264, {"-c:a", "aac", "-ar", "48000"}, "video:h264,audio:aac"}},
        {"flashes-opus.mkv", {h264, {"-c:a", "libopus"}, "video:h264,audio:opus"}},
        // VP8: neither MPEG-4 nor QuickTime files can hold it; nor Vorbis.
        {"flashes.webm",
         {{"-c:v", "libvpx", "-g", "12", "-b:v", "200k"},
          {"-c:a", "libvorbis"},
          "video:h264,audio:aac"}},
        // VP9 and Opus: only MPEG-4 takes them as they are.
        {"flashes-vp9.webm",
         {{"-c:v", "libvpx-vp9", "-g", "12", "-b:v", "200k", "-deadline", "realtime", "-cpu-used",
           "8"},
          {"-c:a", "libopus"},
          "video:vp9,audio:opus"}},
        {"flashes.avi",
         {{"-c:v", "mpeg4", "-g", "12", "-bf", "2", "-q:v", "5"},
          {"-c:a", "libmp3lame", "-b:a", "96k"},
          "video:mpeg4,audio:mp3"}},
    };
    return fixtures;
}

void makeFlashes(const FixtureDir& d, const std::string& name, const FlashCodecs& codecs) {
    std::string flashes;
    for (const double t : kFlashes) {
        flashes += (flashes.empty() ? "" : "+") + std::string{"between(t,"} + std::to_string(t) +
                   "," + std::to_string(t + 0.08) + ")";
    }
    std::vector<std::string> args{
        "-f",  "lavfi",
        "-i",  "color=c=black:s=160x120:r=25:d=8",
        "-f",  "lavfi",
        "-i",  "aevalsrc=exprs='if(" + flashes + ",0.8*sin(2*PI*1000*t),0)':s=44100:d=8",
        "-vf", "drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='" + flashes + "'"};
    args.insert(args.end(), codecs.video.begin(), codecs.video.end());
    args.insert(args.end(), codecs.audio.begin(), codecs.audio.end());
    args.push_back("-shortest");
    test::makeWithFfmpeg(d, name, args);
}

// The recording called `name`, written into `d`.
void makeFixture(const FixtureDir& d, const std::string& name) {
    if (name == "tone.wav") {
        test::makeSound(d, name, kToneSound);
    } else if (name == "tone.mp3") {
        test::makeSound(d, name, kToneSound, {"-c:a", "libmp3lame", "-b:a", "96k"});
    } else if (name == "tone.m4a") {
        test::makeSound(d, name, kToneSound, {"-c:a", "aac", "-b:a", "96k"});
    } else if (name == "cover.mp3") {
        // Cover art is a picture, not a video track.
        makeFixture(d, "tone.mp3");
        test::makeWithFfmpeg(d, name,
                             {"-i", "file:" + d.file("tone.mp3").string(), "-f", "lavfi", "-i",
                              "color=c=red:s=64x64:d=0.04", "-map", "0:a", "-map", "1:v", "-c:a",
                              "copy", "-c:v", "png", "-frames:v", "1", "-disposition:v",
                              "attached_pic"});
    } else if (name == "h264.mp4") {
        test::makeVideo(d, name, {.seconds = 3.0, .audioTracks = {kToneSound}});
    } else if (name == "mjpeg.mov") {
        test::makeVideo(d, name,
                        {.seconds = 3.0,
                         .videoArgs = {"-c:v", "mjpeg", "-q:v", "8", "-pix_fmt", "yuvj420p"},
                         .audioTracks = {kToneSound}});
    } else if (name == "twotracks.mp4") {
        Sound other = kToneSound;
        other.pieces[0].frequency = 1000;
        test::makeVideo(d, name, {.seconds = 3.0, .audioTracks = {kToneSound, other}});
    } else if (name == "rotated.mp4") {
        test::makeVideo(d, name, {.seconds = 3.0, .audioTracks = {kToneSound}, .rotation = 90});
    } else if (name == "tagged.mkv" || name == "tagged.mp4") {
        // What a recording says about itself: tags, languages, which sound track is the
        // default, and three one-second chapters.
        const fs::path tags = test::makeBytes(d, name + ".txt",
                                              ";FFMETADATA1\n"
                                              "title=Interview\nartist=Ana Lin\ndate=2024\n"
                                              "comment=First take\n"
                                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
                                              "title=One\n"
                                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=2000\n"
                                              "title=Two\n"
                                              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=3000\n"
                                              "title=Three\n");
        test::makeWithFfmpeg(d, name,
                             {"-f",
                              "lavfi",
                              "-i",
                              "color=c=gray:s=160x120:r=25:d=3",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=f=440:d=3",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=f=880:d=3",
                              "-i",
                              "file:" + tags.string(),
                              "-map",
                              "0:v",
                              "-map",
                              "1:a",
                              "-map",
                              "2:a",
                              "-map_metadata",
                              "3",
                              "-map_chapters",
                              "3",
                              "-metadata",
                              "creation_time=2024-05-01T10:00:00Z",
                              "-metadata:s:v:0",
                              "language=fra",
                              "-metadata:s:a:0",
                              "language=eng",
                              "-metadata:s:a:1",
                              "language=deu",
                              "-disposition:a:0",
                              "default",
                              "-disposition:a:1",
                              "0",
                              "-c:v",
                              "libx264",
                              "-preset",
                              "ultrafast",
                              "-g",
                              "5",
                              "-pix_fmt",
                              "yuv420p",
                              "-c:a",
                              "aac"});
    } else if (name == "undecodable.wav") {
        // Sound in a codec that FFmpeg knows no decoder for, and no output can hold: an
        // export that fails once under way.
        const std::string data(32000, '\0');
        test::makeBytes(
            d, name,
            test::wavHeader(0x7777, 1, 16000, 16, static_cast<std::uint32_t>(data.size())) + data);
    } else if (const auto flashes = flashFixtures().find(name); flashes != flashFixtures().end()) {
        makeFlashes(d, name, flashes->second);
    } else if (name == "steady.wav") {
        test::makeSound(d, name, {.pieces = {tone(3.0, 440)}});
    } else if (name == "stereo48.wav") {
        test::makeWithFfmpeg(d, name, {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=3", "-ac", "2"});
    } else if (name == "surround.wav") {
        test::makeWithFfmpeg(d, name,
                             {"-f", "lavfi", "-i", "sine=f=440:r=44100:d=3", "-af",
                              "pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0"});
    } else if (name == "hirate.wav") {
        test::makeWithFfmpeg(d, name, {"-f", "lavfi", "-i", "sine=f=440:r=192000:d=3"});
    } else if (name == "lowrate.wav") {
        test::makeWithFfmpeg(d, name, {"-f", "lavfi", "-i", "sine=f=440:r=6000:d=3"});
    } else if (name == "long.mp4") {
        // Long enough to be cancelled while it is written.
        test::makeVideo(d, name,
                        {.seconds = 20.0,
                         .audioTracks = {{.pieces = {tone(20.0, 440)}}},
                         .width = 640,
                         .height = 360});
    } else {
        throw std::invalid_argument{"no such fixture: " + name};
    }
}

class EncodeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { s_dir = new FixtureDir; }
    static void TearDownTestSuite() {
        delete s_dir;
        s_dir = nullptr;
    }
    // Made on first use: ctest runs every test on its own, so each makes only its own.
    static fs::path fixture(std::string_view name) {
        const fs::path path = s_dir->file(name);
        if (!fs::exists(path)) {
            makeFixture(*s_dir, std::string{name});
        }
        return path;
    }

    FixtureDir m_out;
    static FixtureDir* s_dir;
};

FixtureDir* EncodeTest::s_dir = nullptr;

TEST_F(EncodeTest, WritesEachKindOfInputWithItsPreset) {
    constexpr double kAacFrame = 1024.0 / 44100.0;
    constexpr double kSnapped = 0.05; // copied: cut where the packets allow
    constexpr auto m4a = OutputFileType::appleM4A;
    constexpr auto mp4 = OutputFileType::mpeg4;
    constexpr auto mov = OutputFileType::quickTimeMovie;
    const std::vector<std::string> sound{"audio:aac"};
    const std::vector<std::string> covered{"audio:aac", "video:png"};
    const std::vector<std::string> h264{"video:h264", "audio:aac"};
    const std::vector<std::string> mjpeg{"video:mjpeg", "audio:aac"};
    const std::vector<std::string> twoSounds{"video:h264", "audio:aac", "audio:aac"};
    const std::vector<Segment> keeps{{0.2, 1.2}, {2.0, 2.9}};
    const struct {
        const char* input;
        bool frameAccurate;
        OutputFileType type;
        std::vector<std::string> streams;
        bool rotated;     // the input's display matrix must be kept
        double duration;  // expected length of the output
        double tolerance; // re-encoded: one audio frame
    } cases[] = {
        {"tone.wav", true, m4a, sound, false, 1.9, kAacFrame},
        {"tone.mp3", false, m4a, sound, false, 1.9, kAacFrame},
        {"tone.m4a", true, m4a, sound, false, 1.9, kAacFrame},
        {"cover.mp3", false, m4a, covered, false, 1.9, kAacFrame},
        {"h264.mp4", true, mp4, h264, false, 1.9, kAacFrame},
        // One key frame at the start: the second keep snaps back to it and joins the first.
        {"h264.mp4", false, mp4, h264, false, 2.9, kSnapped},
        {"mjpeg.mov", false, mov, mjpeg, false, 1.9, kSnapped},
        {"mjpeg.mov", true, mov, h264, false, 1.9, kAacFrame},
        {"twotracks.mp4", true, mp4, twoSounds, false, 1.9, kAacFrame},
        {"rotated.mp4", true, mp4, h264, true, 1.9, kAacFrame},
        {"rotated.mp4", false, mp4, h264, true, 2.9, kSnapped},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{c.input} + (c.frameAccurate ? " accurate" : " fast"));
        const fs::path out = m_out.file(std::string{"out."} + std::string{extensionFor(c.type)});
        TambleEngine engine;
        const double written = engine.encode(fixture(c.input), out, analysisWith(keeps, c.type),
                                             {.frameAccurate = c.frameAccurate}, {});
        EXPECT_EQ(streams(out), c.streams);
        if (c.streams == covered) {
            // Still the sound's cover, not a picture track.
            EXPECT_EQ(probeText(out, {"-select_streams", "v", "-show_entries",
                                      "stream_disposition=attached_pic", "-of", "csv=p=0"}),
                      "1\n");
        }
        EXPECT_NEAR(formatDuration(out), c.duration, c.tolerance);
        // What the engine says it wrote, which the reports show.
        EXPECT_NEAR(written, c.duration, c.tolerance);
        if (c.rotated) {
            EXPECT_EQ(rotation(out), rotation(fixture(c.input)));
            EXPECT_NE(rotation(out), "");
        }
        // Optimised for network use: the index before the media data.
        const std::string bytes = test::fileContents(out);
        EXPECT_LT(bytes.find("moov"), bytes.find("mdat"));
        const std::string brand = probeText(
            out, {"-show_entries", "format_tags=major_brand", "-of", "default=nw=1:nk=1"});
        EXPECT_EQ(brand.substr(0, 3), c.type == OutputFileType::appleM4A ? "M4A"
                                      : c.type == OutputFileType::mpeg4  ? "iso"
                                                                         : "qt ");
        fs::remove(out);
    }
}

TEST_F(EncodeTest, KeepsTheSampleRateAndChannelsWhereAacCan) {
    const struct {
        const char* input;
        std::string rate;
        std::string layout;
    } cases[] = {
        {"tone.wav", "44100", "mono"},
        {"stereo48.wav", "48000", "stereo"},
        {"surround.wav", "44100", "5.1"},
        {"hirate.wav", "96000", "mono"}, // above what AAC takes: the nearest it does
        {"lowrate.wav", "7350", "mono"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const fs::path out = m_out.file("out.m4a");
        TambleEngine engine;
        engine.encode(fixture(c.input), out,
                      analysisWith({{0.2, 1.2}, {2.0, 2.9}}, OutputFileType::appleM4A), {}, {});
        EXPECT_EQ(probeText(out, {"-show_entries", "stream=sample_rate,channel_layout", "-of",
                                  "csv=p=0"}),
                  c.rate + "," + c.layout + "\n");
        EXPECT_NEAR(formatDuration(out), 1.9, 1024.0 / std::stod(c.rate));
        fs::remove(out);
    }
}

// A few damaged frames are skipped as the analysis skips them, whatever the decoder calls
// the damage: FFmpeg's AC3 decoder names a bad frame header in codes of its own, which
// once ended the save with "error -50531338".
TEST_F(EncodeTest, WritesThroughAFewDamagedFrames) {
    const fs::path clean = test::makeWithFfmpeg(
        *s_dir, "clean-ac3.mka", {"-f", "lavfi", "-i", "sine=f=440:r=48000:d=3", "-c:a", "ac3"});
    std::string bytes = test::fileContents(clean);
    // The sample rate code of three frame headers (after the sync word, the check sum and
    // that byte's own two bits) made the reserved one.
    int seen = 0;
    for (std::size_t at = bytes.find("\x0b\x77"); at != std::string::npos && seen < 40;
         at = bytes.find("\x0b\x77", at + 2)) {
        if (++seen >= 30 && seen < 33 && at + 4 < bytes.size()) {
            bytes[at + 4] = static_cast<char>(0xff);
        }
    }
    ASSERT_GE(seen, 33);
    const fs::path damaged = test::makeBytes(*s_dir, "damaged-ac3.mka", bytes);
    const fs::path out = m_out.file("out.m4a");
    TambleEngine engine;
    engine.encode(damaged, out, analysisWith({{0.2, 1.2}, {2.0, 2.9}}, OutputFileType::appleM4A),
                  {}, {});
    EXPECT_NEAR(formatDuration(out), 1.9, 0.05);
}

// Sample `i` at kToneRate of a 220 Hz tone for two seconds of every four.
constexpr int kToneRate = 16000;
double toneTwoInFour(int i) {
    return (i / kToneRate) % 4 < 2 ? 0.5 * std::sin(2.0 * M_PI * 220.0 * i / kToneRate) : 0.0;
}

// Float sound as a file holds it can be infinities and NaNs (a damaged file, a faulty
// recorder): they are silence, in the levels and in the shortened copy alike (the AAC
// encoder refused them: "could not be written: Invalid argument").
TEST_F(EncodeTest, TakesInfinitiesAndNaNsInFloatSoundForSilence) {
    // Twelve seconds of 16 kHz mono float, a tone for two seconds of every four.
    const auto wav = [](const char* name, bool damaged) {
        std::vector<float> samples;
        for (int i = 0; i < 12 * kToneRate; ++i) {
            samples.push_back(static_cast<float>(toneTwoInFour(i)));
        }
        for (std::size_t i = 0; damaged && i < samples.size(); i += 997) {
            samples[i] = std::numeric_limits<float>::quiet_NaN();
        }
        for (std::size_t i = 500; damaged && i < samples.size(); i += 1999) {
            samples[i] = (i % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::infinity();
        }
        const std::string data(reinterpret_cast<const char*>(samples.data()),
                               samples.size() * sizeof(float));
        return test::makeBytes(
            *s_dir, name,
            test::wavHeader(3, 1, kToneRate, 32, static_cast<std::uint32_t>(data.size())) + data);
    };
    TambleEngine engine;
    const Analysis clean = engine.analyze(wav("finite.wav", false), {});
    ASSERT_EQ(clean.keeps.size(), 4U); // the three tones, and the padding at the end
    const fs::path damaged = wav("non-finite.wav", true);
    const Analysis a = engine.analyze(damaged, {});
    EXPECT_EQ(a.keeps, clean.keeps);
    const fs::path out = m_out.file("non-finite.m4a");
    engine.encode(damaged, out, a, {}, {});
    EXPECT_NEAR(formatDuration(out), keptSeconds(a.keeps), 0.05);
}

// The tracks of a field recorder or a mixing desk, one a microphone, in a WAV file that
// names no positions for them: ten of them could not be read at all, and of sixteen, taken
// for a 16-channel surround layout, half were left out of the measured mix. Every track
// is heard, and the copy is written in stereo (no AAC layout has such channels).
TEST_F(EncodeTest, MeasuresAndWritesEveryTrackOfARecordingWithoutPositions) {
    // Twelve seconds, a tone for two seconds of every four on track `voiced` alone.
    const struct {
        const char* name;
        int channels;
        int voiced;
        bool floatSamples;
    } cases[] = {
        {"ten-tracks.wav", 10, 9, false},
        {"sixteen-tracks.wav", 16, 13, true},
    };
    // A WAV file of `channels` tracks without positions, 16-bit or float.
    const auto tracks = [&](const char* name, int channels, int voiced, bool floatSamples) {
        std::string data;
        for (int i = 0; i < 12 * kToneRate; ++i) {
            for (int ch = 0; ch < channels; ++ch) {
                const double x = ch == voiced ? toneTwoInFour(i) : 0.0;
                if (floatSamples) {
                    const auto f = static_cast<float>(x);
                    data.append(reinterpret_cast<const char*>(&f), sizeof f);
                } else {
                    const auto s = static_cast<std::int16_t>(std::lround(x * 32767.0));
                    data.append(reinterpret_cast<const char*>(&s), sizeof s);
                }
            }
        }
        return test::makeBytes(*s_dir, name,
                               test::wavHeader(floatSamples ? 3 : 1, channels, kToneRate,
                                               floatSamples ? 32 : 16,
                                               static_cast<std::uint32_t>(data.size())) +
                                   data);
    };
    TambleEngine engine;
    const Analysis mono = engine.analyze(tracks("one-track.wav", 1, 0, true), {});
    ASSERT_EQ(mono.keeps.size(), 4U);
    const auto sameKeeps = [&](const Analysis& a) {
        ASSERT_EQ(a.keeps.size(), mono.keeps.size());
        for (std::size_t k = 0; k < a.keeps.size(); ++k) {
            EXPECT_NEAR(a.keeps[k].start, mono.keeps[k].start, 0.06);
            EXPECT_NEAR(a.keeps[k].end, mono.keeps[k].end, 0.06);
        }
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path wav = tracks(c.name, c.channels, c.voiced, c.floatSamples);
        const Analysis a = engine.analyze(wav, {});
        sameKeeps(a);
        const fs::path out = m_out.file("tracks.m4a");
        engine.encode(wav, out, a, {}, {});
        EXPECT_EQ(probeText(out, {"-show_entries", "stream=channel_layout", "-of", "csv=p=0"}),
                  "stereo\n");
        EXPECT_NEAR(formatDuration(out), keptSeconds(a.keeps), 0.05);
        fs::remove(out);
    }
    // Several sound tracks are mixed by a filter graph, which takes such channels in the
    // default layout of their count, as before (16: the first eight heard).
    const fs::path first = tracks("first-of-sixteen.wav", 16, 0, true);
    const fs::path both =
        test::makeWithFfmpeg(*s_dir, "two-sixteen-track.mkv",
                             {"-i", "file:" + first.string(), "-i", "file:" + first.string(),
                              "-map", "0:a", "-map", "1:a", "-c:a", "pcm_f32le"});
    sameKeeps(engine.analyze(both, {}));
}

TEST_F(EncodeTest, JoinsNeverClick) {
    // Cut a steady 440 Hz tone where the two sides are at opposite peaks of the wave
    // (at 601/600 s it is near -0.5, at 899/600 s near +0.5).
    const fs::path out = m_out.file("joined.m4a");
    TambleEngine engine;
    engine.encode(
        fixture("steady.wav"), out,
        analysisWith({{0.2, 601.0 / 600.0}, {899.0 / 600.0, 2.5}}, OutputFileType::appleM4A), {},
        {});
    const test::ToolResult r =
        test::runTool({"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + out.string(), "-f",
                       "f32le", "-ac", "1", "-"});
    ASSERT_EQ(r.status, 0);
    std::vector<float> samples(r.output.size() / sizeof(float));
    std::memcpy(samples.data(), r.output.data(), samples.size() * sizeof(float));
    EXPECT_NEAR(static_cast<double>(samples.size()) / 44100.0, (481.0 + 601.0) / 600.0,
                1024.0 / 44100.0);
    // A 440 Hz tone at half scale moves by at most 0.031 between samples; an unfaded join
    // here would jump by about 1.
    float largestStep = 0.0f;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        largestStep = std::max(largestStep, std::abs(samples[i] - samples[i - 1]));
    }
    EXPECT_LT(largestStep, 0.1f);
}

TEST_F(EncodeTest, KeepsPictureAndSoundTogetherAcrossCuts) {
    constexpr double kFrame = 1.0 / 25.0;
    const std::vector<Segment> keeps{{0.5, 1.7}, {2.3, 3.1}, {3.5, 4.4}, {4.9, 5.6}, {6.1, 7.6}};
    // AVI times its pictures in whole frames; the keeps start between two of them.
    for (const auto& [name, frameAccurate] :
         {std::pair{"flashes.mp4", true}, {"flashes.mp4", false}, {"flashes.avi", true}}) {
        SCOPED_TRACE(std::string{name} + (frameAccurate ? " re-encoded" : " copied"));
        const fs::path out = m_out.file("sync.mp4");
        TambleEngine engine;
        engine.encode(fixture(name), out, analysisWith(keeps, OutputFileType::mpeg4),
                      {.frameAccurate = frameAccurate}, {});
        const std::vector<double> flashes = test::flashOnsets(m_out, out);
        const std::vector<double> beeps = beepOnsets(out);
        ASSERT_EQ(flashes.size(), std::size(kFlashes));
        ASSERT_EQ(beeps.size(), flashes.size());
        for (std::size_t i = 0; i < flashes.size(); ++i) {
            EXPECT_NEAR(beeps[i], flashes[i], kFrame) << "flash " << i;
        }
        if (frameAccurate) {
            // Exactly where the keeps put the pictures a player shows of the input (1.00 is
            // 0.5 s into the first keep, and so on), not rounded to the input's frames.
            const std::vector<double> shown = test::flashOnsets(m_out, fixture(name));
            ASSERT_EQ(shown.size(), flashes.size());
            for (std::size_t i = 0; i < flashes.size(); ++i) {
                double expected = 0.0;
                for (const Segment& keep : keeps) {
                    expected += std::clamp(shown[i], keep.start, keep.end) - keep.start;
                }
                EXPECT_NEAR(flashes[i], expected, 0.002) << "flash " << i;
            }
            // The keeps start half a frame into a picture of the input, yet no picture of the
            // output follows the one before sooner than a frame of the input (less a tick
            // of rounding) later.
            const PictureTimes pictures = pictureTimes(out);
            ASSERT_GT(pictures.stamps.size(), 50U);
            const auto shortest = static_cast<std::int64_t>(std::ceil(kFrame / pictures.tick)) - 1;
            for (std::size_t i = 1; i < pictures.stamps.size(); ++i) {
                EXPECT_GE(pictures.stamps[i] - pictures.stamps[i - 1], shortest)
                    << "picture " << i << " at "
                    << static_cast<double>(pictures.stamps[i]) * pictures.tick << " s";
            }
        }
        fs::remove(out);
    }
}

TEST_F(EncodeTest, CopiesKeepPictureAndSoundTogetherInEveryContainer) {
    constexpr double kFrame = 1.0 / 25.0;
    const std::vector<Segment> keeps{{0.5, 1.7}, {2.3, 3.1}, {3.5, 4.4}, {4.9, 5.6}, {6.1, 7.6}};
    for (const auto& [name, codecs] : flashFixtures()) {
        SCOPED_TRACE(name);
        TambleEngine engine;
        // The container the engine itself chooses for a copy of this input.
        Analysis analysis = engine.analyze(fixture(name), {.frameAccurate = false});
        analysis.keeps = keeps;
        const fs::path out =
            m_out.file("sync." + std::string{extensionFor(analysis.outputFileType)});
        engine.encode(fixture(name), out, analysis, {.frameAccurate = false}, {});
        std::string written;
        for (const std::string& stream : streams(out)) {
            written += (written.empty() ? "" : ",") + stream;
        }
        EXPECT_EQ(written, codecs.copy);
        const std::vector<double> flashes = test::flashOnsets(m_out, out);
        const std::vector<double> beeps = beepOnsets(out);
        ASSERT_EQ(flashes.size(), std::size(kFlashes));
        ASSERT_EQ(beeps.size(), flashes.size());
        double worst = 0.0;
        for (std::size_t i = 0; i < flashes.size(); ++i) {
            EXPECT_NEAR(beeps[i], flashes[i], kFrame) << "flash " << i;
            worst = std::max(worst, std::abs(beeps[i] - flashes[i]));
        }
        // The largest offset in milliseconds, for the test report.
        RecordProperty(name, static_cast<int>(std::lround(worst * 1000.0)));
        fs::remove(out);
    }
}

TEST_F(EncodeTest, KeepsWhatTheRecordingSaysAboutItselfAndEverySoundTrack) {
    // The second chapter lies entirely in removed time.
    const std::vector<Segment> keeps{{0.2, 0.9}, {2.1, 2.8}};
    const std::string tags = "TAG:creation_time=2024-05-01T10:00:00.000000Z\nTAG:title=Interview\n"
                             "TAG:artist=Ana Lin\nTAG:date=2024\nTAG:comment=First take\n";
    // Type, language and whether the track is the default one, stream by stream.
    const std::string tracks = "video|fra|1\naudio|eng|1\naudio|deu|0\n";
    const struct {
        const char* input;
        bool frameAccurate;
    } cases[] = {
        {"tagged.mkv", true},
        {"tagged.mkv", false},
        {"tagged.mp4", true},
        {"tagged.mp4", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{c.input} + (c.frameAccurate ? " accurate" : " fast"));
        const fs::path out = m_out.file("tagged.mp4");
        TambleEngine engine;
        engine.encode(fixture(c.input), out, analysisWith(keeps, OutputFileType::mpeg4),
                      {.frameAccurate = c.frameAccurate}, {});
        EXPECT_EQ(
            probeText(out, {"-show_entries", "format_tags=title,artist,date,comment,creation_time",
                            "-of", "default=nw=1"}),
            tags);
        // The chapter track the muxer adds is a data stream: only sound and picture count.
        std::string written;
        std::istringstream lines{probeText(out, {"-show_entries",
                                                 "stream=codec_type:stream_tags=language:stream_"
                                                 "disposition=default",
                                                 "-of", "compact=nk=1:p=0"})};
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("video|", 0) == 0 || line.rfind("audio|", 0) == 0) {
                // compact prints the disposition before the tags.
                const auto bar = line.find('|', 6);
                written +=
                    line.substr(0, 6) + line.substr(bar + 1) + "|" + line.substr(6, bar - 6) + "\n";
            }
        }
        EXPECT_EQ(written, tracks);
        // Both sound tracks cut at the same places: as long as the picture. A copy starts
        // its spans at the key frame before (every 0.2 s, from the picture's first).
        const double picture = probeNumber(
            out, {"-select_streams", "v", "-show_entries", "stream=duration", "-of", "csv=p=0"});
        EXPECT_NEAR(picture, 1.4, c.frameAccurate ? 0.05 : 0.3);
        std::istringstream ends{probeText(
            out, {"-select_streams", "a", "-show_entries", "stream=duration", "-of", "csv=p=0"})};
        int soundTracks = 0;
        for (std::string line; std::getline(ends, line); ++soundTracks) {
            EXPECT_NEAR(std::stod(line), picture, 0.03);
        }
        EXPECT_EQ(soundTracks, 2);
        const std::string chapters =
            probeText(out, {"-show_entries", "chapter=start_time,end_time:chapter_tags=title",
                            "-of", "csv=p=0"});
        std::istringstream chapterLines{chapters};
        std::vector<std::string> rows;
        for (std::string line; std::getline(chapterLines, line);) {
            rows.push_back(line);
        }
        ASSERT_EQ(rows.size(), 2U) << chapters;
        EXPECT_EQ(rows[0].substr(0, 9), "0.000000,") << chapters;
        EXPECT_NE(rows[0].find(",One"), std::string::npos) << chapters;
        EXPECT_NE(rows[1].find(",Three"), std::string::npos) << chapters;
        // The third chapter starts where the first keep ends in the output (a copy's first
        // span runs from the key frame before 0.2 s to the picture after 0.9 s).
        if (c.frameAccurate) {
            EXPECT_NEAR(std::stod(rows[1]), 0.7, 0.01) << chapters;
        } else {
            EXPECT_GE(std::stod(rows[1]), 0.7) << chapters;
            EXPECT_LE(std::stod(rows[1]), 0.92) << chapters;
        }
        fs::remove(out);
    }
}

TEST_F(EncodeTest, ReplacesTheDestinationOnlyWithACompleteFile) {
    const std::vector<Segment> keeps{{0.2, 1.2}, {2.0, 2.9}};
    const struct {
        const char* name;
        const char* input;
        OutputFileType type;
        bool cancel;
        bool written;
    } cases[] = {
        {"completed", "tone.wav", OutputFileType::appleM4A, false, true},
        {"cancelled", "long.mp4", OutputFileType::mpeg4, true, false}, // keeps all it has
        {"failed", "undecodable.wav", OutputFileType::appleM4A, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path out = m_out.file("kept.out");
        test::makeBytes(m_out, "kept.out", "the old file");
        TambleEngine engine;
        std::vector<double> progress;
        const auto onProgress = [&](double p) {
            progress.push_back(p);
            if (c.cancel) {
                engine.cancel();
            }
        };
        try {
            engine.encode(
                fixture(c.input), out,
                analysisWith(c.cancel ? std::vector<Segment>{{0.0, 20.0}} : keeps, c.type),
                {.frameAccurate = c.cancel}, onProgress);
            EXPECT_TRUE(c.written);
        } catch (const TambleError& e) {
            EXPECT_FALSE(c.written);
            EXPECT_EQ(e.kind(),
                      c.cancel ? TambleError::Kind::cancelled : TambleError::Kind::exportFailed);
        }
        // Nothing beside it: no temporary file is left either way.
        EXPECT_EQ(test::folderNames(m_out.path()), std::vector<std::string>{"kept.out"});
        if (c.written) {
            EXPECT_EQ(streams(out), std::vector<std::string>{"audio:aac"});
        } else {
            EXPECT_TRUE(test::fileContents(out) == "the old file");
            EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 0);
        }
    }
}

TEST_F(EncodeTest, ReportsProgressAndEndsWithOneFinalValue) {
    TambleEngine engine;
    std::vector<double> progress;
    engine.encode(fixture("long.mp4"), m_out.file("long.mp4"),
                  analysisWith({{1.0, 9.0}, {10.0, 19.0}}, OutputFileType::mpeg4),
                  {.frameAccurate = true}, [&](double p) { progress.push_back(p); });
    ASSERT_GE(progress.size(), 2U);
    EXPECT_EQ(progress.back(), 1.0);
    EXPECT_EQ(std::count(progress.begin(), progress.end(), 1.0), 1);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GE(progress.front(), 0.0);
}

TEST_F(EncodeTest, RefusesDestinationsThatCannotBeWritten) {
    test::makeBytes(m_out, "plain-file", "not a folder");
    fs::create_directory(m_out.file("a-folder"));
    const fs::path cases[] = {
        m_out.file("missing") / "out.m4a",
        m_out.file("plain-file") / "out.m4a",
        "/proc/sorvane-cannot-write-here.m4a",
        m_out.file("a-folder"),
    };
    for (const fs::path& out : cases) {
        SCOPED_TRACE(out.string());
        TambleEngine engine;
        try {
            engine.encode(fixture("tone.wav"), out,
                          analysisWith({{0.2, 1.2}}, OutputFileType::appleM4A), {}, {});
            ADD_FAILURE() << "written";
        } catch (const TambleError& e) {
            EXPECT_EQ(e.kind(), TambleError::Kind::exportFailed);
        }
        EXPECT_FALSE(fs::is_regular_file(out));
    }
    EXPECT_EQ(test::folderNames(m_out.path()),
              (std::vector<std::string>{"a-folder", "plain-file"}));
}

} // namespace
} // namespace sorvane
