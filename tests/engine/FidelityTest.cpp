// What the written file keeps of its input, measured on the decoded sound: every sample in
// its place when nothing is cut, and the levels, the cuts and the written file all on the
// clock a player uses, whatever the container and wherever the sound starts.

#include "engine/TambleEngine.h"
#include "platform/media/MediaInput.h"
#include "support/MediaFixtures.h"
#include "support/SoundCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;

constexpr const char* kSpeech =
    "Every kept word must sound as it did. A hole of ten milliseconds inside a word is heard "
    "as a click, and a file that drifts puts the cuts in the wrong places. So the sound is "
    "placed by counting its samples, and a timestamp is believed only when it means it.";

double durationOf(const fs::path& file) {
    return media::MediaInput::open(file)->duration();
}

// Where `candidate` plays what `reference` plays, at five moments through it.
std::vector<int> lags(const std::vector<float>& reference, const std::vector<float>& candidate) {
    std::vector<int> found;
    const double seconds = static_cast<double>(reference.size()) / test::kCompareRate;
    for (const double share : {0.1, 0.3, 0.5, 0.7, 0.9}) {
        found.push_back(test::lagAt(reference, candidate, share * seconds).value_or(0));
    }
    return found;
}

Analysis keepingAll(double duration, OutputFileType type, std::vector<Segment> keeps = {}) {
    Analysis a;
    a.duration = duration;
    a.keeps = keeps.empty() ? std::vector<Segment>{{0.0, duration}} : std::move(keeps);
    a.outputFileType = type;
    a.outputExtension = std::string{extensionFor(type)};
    return a;
}

class FidelityTest : public ::testing::Test {
protected:
    FixtureDir& dir = test::sharedFixtureDir();
    FixtureDir m_out;
};

TEST_F(FidelityTest, NothingCutKeepsEverySampleInItsPlace) {
    const fs::path speech = test::makeSound(dir, "speech.wav", {.pieces = {test::speech(kSpeech)}});
    const auto from = [&](std::string name, std::vector<std::string> args) {
        std::vector<std::string> all{"-i", "file:" + speech.string()};
        all.insert(all.end(), args.begin(), args.end());
        return test::makeWithFfmpeg(dir, name, all);
    };
    const fs::path ogg = from("speech.ogg", {"-c:a", "libvorbis"});
    const fs::path ogv =
        test::makeWithFfmpeg(dir, "speech.ogv",
                             {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=25:duration=30",
                              "-i", "file:" + speech.string(), "-c:v", "libtheora", "-q:v", "4",
                              "-c:a", "libvorbis", "-shortest"});
    const struct {
        const char* name;
        std::function<fs::path()> make;
        fs::path reference{}; // the same sound; empty: the input itself
        OutputFileType type;
    } cases[] = {
        {.name = "wav", .make = [&] { return speech; }, .type = OutputFileType::appleM4A},
        {.name = "mp3",
         .make =
             [&] {
                 return from("speech.mp3", {"-c:a", "libmp3lame"});
             },
         .type = OutputFileType::appleM4A},
        // Frames of 1024 samples stored as lasting 1472 and 576 in turn.
        {.name = "m4a, sample table of 1472 and 576",
         .make =
             [&] {
                 return from("jitter.m4a", {"-ar", "44100", "-c:a", "aac", "-bsf:a",
                                            "setts=ts='N*1024+if(mod(N,2),448,0)'"});
             },
         .type = OutputFileType::appleM4A},
        {.name = "mka, AAC on a millisecond clock",
         .make =
             [&] {
                 return from("speech.mka", {"-ar", "44100", "-c:a", "aac"});
             },
         .type = OutputFileType::appleM4A},
        {.name = "ogg vorbis", .make = [&] { return ogg; }, .type = OutputFileType::appleM4A},
        // Sound whose first stamp is 5 s, as live captures have it: Ogg's reader counts an
        // Opus track's length from 0, not from there.
        {.name = "ogg opus starting late",
         .make =
             [&] {
                 return from("late.opus", {"-c:a", "libopus", "-output_ts_offset", "5"});
             },
         .type = OutputFileType::appleM4A},
        {.name = "ogg vorbis with empty packets",
         .make = [&] { return test::makeOggWithEmptyPackets(dir, "empty.ogg", ogg); },
         .reference = ogg,
         .type = OutputFileType::appleM4A},
        {.name = "ogg theora and vorbis with empty packets",
         .make = [&] { return test::makeOggWithEmptyPackets(dir, "empty.ogv", ogv); },
         .reference = ogv,
         .type = OutputFileType::mpeg4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = c.make();
        const fs::path out = m_out.file(std::string{"out."} + std::string{extensionFor(c.type)});
        TambleEngine engine;
        // The analysis measures the same recording that is written.
        const double duration = durationOf(input);
        Analysis analysed;
        ASSERT_NO_THROW(analysed = engine.analyze(input, {}));
        EXPECT_NEAR(analysed.duration, duration, 0.001);
        ASSERT_NO_THROW(engine.encode(input, out, keepingAll(duration, c.type), {}, {}));
        const std::vector<float> reference =
            test::decodedSound(m_out, c.reference.empty() ? input : c.reference);
        const std::vector<float> written = test::decodedSound(m_out, out);
        const int dropouts = test::dropouts(reference, written);
        EXPECT_EQ(dropouts, 0);
        const std::vector<int> inPlace(5, 0);
        EXPECT_EQ(lags(reference, written), inPlace);
        // The analysis hears the input's sound at the same places as the written file's.
        const std::vector<float> heard = test::mixedSound(input);
        const std::vector<float> heardWritten = test::mixedSound(out);
        const int misheard = test::dropouts(heardWritten, heard);
        EXPECT_EQ(misheard, 0);
        EXPECT_EQ(lags(heardWritten, heard), inPlace);
        std::printf("dropouts %-42s written %d, analysed %d\n", c.name, dropouts, misheard);
        fs::remove(out);
    }
}

// Onsets of the beeps in 16 kHz sound: the first sample above a tenth of full scale after
// at least 50 ms without one, in seconds.
std::vector<double> beeps(const std::vector<float>& sound) {
    std::vector<double> onsets;
    std::size_t quiet = 800;
    for (std::size_t i = 0; i < sound.size(); ++i) {
        if (std::abs(sound[i]) <= 0.1f) {
            ++quiet;
            continue;
        }
        if (quiet >= 800) {
            onsets.push_back(static_cast<double>(i) / test::kCompareRate);
        }
        quiet = 0;
    }
    return onsets;
}

// The sound of `file` as a player places it: from the start of the recording, a track
// that starts late after silence.
std::vector<float> playedSound(const FixtureDir& dir, const fs::path& file) {
    const fs::path raw = dir.file("played.f32");
    test::runToolOrThrow({"ffmpeg", "-v", "error", "-y", "-nostdin", "-i", "file:" + file.string(),
                          "-map", "0:a:0", "-af", "aresample=async=1:first_pts=0", "-ac", "1",
                          "-ar", std::to_string(test::kCompareRate), "-f", "f32le",
                          "file:" + raw.string()});
    return test::floatSamples(raw);
}

// Moments of the recording where the keeps {0, 0.95} and {1.15, end} put them.
std::vector<double> afterTheCut(std::vector<double> times) {
    for (double& t : times) {
        t = t >= 1.15 ? t - 0.2 : t;
    }
    return times;
}

void expectNear(const std::vector<double>& found, const std::vector<double>& expected,
                double tolerance, const char* what) {
    ASSERT_EQ(found.size(), expected.size()) << what;
    for (std::size_t i = 0; i < found.size(); ++i) {
        EXPECT_NEAR(found[i], expected[i], tolerance) << what << " " << i;
    }
}

TEST_F(FidelityTest, LevelsCutsAndWrittenFilesShareOnePlayersClock) {
    // Beeps and white flashes at the same moments, on the picture's frame grid.
    constexpr double kMoments[] = {0.52, 1.32, 2.12};
    std::string when;
    for (const double t : kMoments) {
        when += (when.empty() ? "" : "+") + std::string{"between(t,"} + std::to_string(t) + "," +
                std::to_string(t + 0.06) + ")";
    }
    const fs::path sound = test::makeWithFfmpeg(
        dir, "beeps.wav",
        {"-f", "lavfi", "-i",
         "aevalsrc=exprs='if(" + when + ",0.5*sin(2*PI*1000*t),0)':s=48000:d=3"});
    const std::string picture =
        "color=c=black:s=160x120:r=25:d=3,drawbox=color=white:t=fill:enable='" + when + "'";
    const std::vector<std::string> h264{"-c:v",      "libx264",  "-preset",
                                        "ultrafast", "-pix_fmt", "yuv420p"};
    const std::vector<std::string> vp8{"-c:v", "libvpx", "-b:v", "200k"};
    const struct {
        const char* name;
        double pictureAt; // where each track starts, in seconds of the input's writing
        double soundAt;
        std::vector<std::string> video;
        std::vector<std::string> audio;
        std::vector<std::string> more{}; // muxer options
        bool copied{false};              // also written without re-encoding
    } cases[] = {
        {"late.mp4", 0.0, 0.25, h264, {"-c:a", "aac"}, {}, true},
        {"together.mp4", 0.0, 0.0, h264, {"-c:a", "aac"}, {}, true},
        {"early.mp4", 0.25, 0.0, h264, {"-c:a", "aac"}, {}, true},
        // Both tracks start late, as a camera's edit lists may have them.
        {"edited.mp4", 0.033, 0.042, h264, {"-c:a", "aac"}, {}, true},
        {"late.mkv", 0.0, 0.25, h264, {"-c:a", "libopus"}},
        {"together.mkv", 0.0, 0.0, h264, {"-c:a", "libopus"}},
        {"early.mkv", 0.25, 0.0, h264, {"-c:a", "libopus"}},
        {"shifted.mkv", 0.0, 0.25, h264, {"-c:a", "libmp3lame"}, {"-output_ts_offset", "10"}},
        {"late.webm", 0.0, 0.25, vp8, {"-c:a", "libvorbis"}},
        {"together.webm", 0.0, 0.0, vp8, {"-c:a", "libvorbis"}},
        {"early.webm", 0.25, 0.0, vp8, {"-c:a", "libvorbis"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args{
            "-itsoffset", std::to_string(c.pictureAt), "-f", "lavfi", "-i", picture,
            "-itsoffset", std::to_string(c.soundAt)};
        args.insert(args.end(), {"-i", "file:" + sound.string(), "-map", "0:v", "-map", "1:a"});
        args.insert(args.end(), c.video.begin(), c.video.end());
        args.insert(args.end(), c.audio.begin(), c.audio.end());
        args.insert(args.end(), c.more.begin(), c.more.end());
        const fs::path input = test::makeWithFfmpeg(dir, c.name, args);

        // Where a player puts the beeps and flashes; the analysis hears the beeps there.
        const std::vector<double> played = beeps(playedSound(m_out, input));
        const std::vector<double> shown = test::flashOnsets(m_out, input);
        ASSERT_EQ(played.size(), std::size(kMoments));
        ASSERT_EQ(shown.size(), std::size(kMoments));
        EXPECT_NEAR(played[0] - shown[0], c.soundAt - c.pictureAt, 0.03);
        expectNear(beeps(test::mixedSound(input)), played, 0.001, "analysed beeps");

        // The written files cut them where the analysis put them.
        const double duration = durationOf(input);
        const std::vector<Segment> keeps{{0.0, 0.95}, {1.15, duration}};
        for (const OutputFileType type : {OutputFileType::appleM4A, OutputFileType::mpeg4}) {
            SCOPED_TRACE(std::string{extensionFor(type)});
            const fs::path out = m_out.file(std::string{"cut."} + std::string{extensionFor(type)});
            TambleEngine engine;
            ASSERT_NO_THROW(engine.encode(input, out, keepingAll(duration, type, keeps), {}, {}));
            expectNear(beeps(playedSound(m_out, out)), afterTheCut(played), 0.001, "written beeps");
            if (type == OutputFileType::mpeg4) {
                expectNear(test::flashOnsets(m_out, out), afterTheCut(shown), 0.02,
                           "written flashes");
            }
            fs::remove(out);
        }
        // Copied without re-encoding, nothing cut: every beep and flash where it was.
        if (c.copied) {
            const fs::path out = m_out.file("copied.mp4");
            TambleEngine engine;
            ASSERT_NO_THROW(engine.encode(input, out, keepingAll(duration, OutputFileType::mpeg4),
                                          {.frameAccurate = false}, {}));
            expectNear(beeps(playedSound(m_out, out)), played, 0.001, "copied beeps");
            expectNear(test::flashOnsets(m_out, out), shown, 0.02, "copied flashes");
            fs::remove(out);
        }
    }
}

} // namespace
} // namespace sorvane
