// analyze() on real recordings made at test time: the pauses and keeps found, the output
// plan, the duration of files FFmpeg can only estimate, mixing, cancel, and bad input.

#include "engine/LevelCache.h"
#include "engine/TambleEngine.h"
#include "engine/TambleError.h"
#include "model/Localization.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;
using test::FixtureDir;
using test::Sound;
using test::Video;

using test::silence;
using test::tone;

// 1 s of tone, 2 s of silence, 1 s of tone: one pause in the middle.
const Sound kTonePauseTone{.pieces = {tone(1.0), silence(2.0), tone(1.0)}};

// The batch run's standard preset in numbers. Tests change frameAccurate to see its effect on the
// output container.
TambleSettings standard(bool frameAccurate = true) {
    return {.thresholdDB = -35.0, .minPause = 0.6, .padding = 0.15, .frameAccurate = frameAccurate};
}

// Rethrows the stored exception to read its kind. For any other exception it records a failure and
// returns a kind that no case in these tests expects, so the caller's comparison fails as well.
TambleError::Kind kindOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TambleError& e) {
        return e.kind();
    } catch (...) {
        ADD_FAILURE() << "not a TambleError";
    }
    return TambleError::Kind::noVideoTrack;
}

// Fixtures live in one folder for the whole program.
class Analyze : public ::testing::Test {
protected:
    // Each test gets a new fixture object but the same folder, so a file name used by two tests
    // would mean the same file. Give new recordings names of their own.
    FixtureDir& dir = test::sharedFixtureDir();
};

// With 0.15 s of padding the pause from 1.0 to 3.0 leaves the keeps 0 to 1.15 and 2.85 to 4.0. The
// same result must come from uncompressed and lossy files, and all of them plan an M4A copy.
TEST_F(Analyze, FindsThePauseAndKeepsTheSoundAroundIt) {
    const struct {
        const char* name;
        std::vector<std::string> encode;
    } formats[] = {
        {.name = "wav.wav", .encode = {}},
        {.name = "m4a.m4a", .encode = {"-c:a", "aac"}},
        {.name = "mp3.mp3", .encode = {"-c:a", "libmp3lame", "-q:a", "4"}},
    };
    for (const auto& f : formats) {
        SCOPED_TRACE(f.name);
        const fs::path file = test::makeSound(dir, f.name, kTonePauseTone, f.encode);
        TambleEngine engine;
        const Analysis a = engine.analyze(file, standard());
        EXPECT_NEAR(a.duration, 4.0, 0.06);
        // One level for each 0.05 s, so about 80 for the four seconds. The slack covers a partial
        // last window and the small length changes a lossy codec makes.
        EXPECT_NEAR(static_cast<double>(a.levels.size()), a.duration / 0.05, 1.5);
        ASSERT_EQ(a.silences.size(), 1U);
        // Edges are found to about one window of 0.05 s, hence the tolerance of 0.06.
        EXPECT_NEAR(a.silences[0].start, 1.0, 0.06);
        EXPECT_NEAR(a.silences[0].end, 3.0, 0.06);
        ASSERT_EQ(a.keeps.size(), 2U);
        EXPECT_DOUBLE_EQ(a.keeps[0].start, 0.0);
        // The measured edge may be slightly off, but the padding is applied to that very edge, so
        // this difference is checked almost exactly.
        EXPECT_NEAR(a.keeps[0].end, a.silences[0].start + 0.15, 1e-9);
        EXPECT_NEAR(a.keeps[1].start, a.silences[0].end - 0.15, 1e-9);
        EXPECT_DOUBLE_EQ(a.keeps[1].end, a.duration);
        EXPECT_DOUBLE_EQ(a.levelWindow, 0.05);
        EXPECT_FALSE(a.hasVideo);
        EXPECT_EQ(a.outputFileType, OutputFileType::appleM4A);
        EXPECT_EQ(a.outputExtension, "m4a");
    }
}

TEST_F(Analyze, FindsThePausesInSpeech) {
    const Sound speech{.pieces = {test::speech("Welcome to the show."), silence(1.5),
                                  test::speech("Today we talk about pauses.")}};
    const fs::path file = test::makeSound(dir, "speech.m4a", speech, {"-c:a", "aac"});
    TambleEngine engine;
    const Analysis a = engine.analyze(file, standard());
    // The 1.5 s gap is a pause; espeak-ng's own short breaks between words are not.
    const auto gap = std::find_if(a.silences.begin(), a.silences.end(),
                                  [](const Segment& s) { return s.length() >= 1.4; });
    // Stops here if no gap was found, because the iterator is dereferenced next.
    ASSERT_NE(gap, a.silences.end());
    EXPECT_LT(gap->length(), 2.2);
    EXPECT_GE(a.keeps.size(), 2U);
    // A pause of at least 1.4 s loses all but its padding, 1.4 - 2 * 0.15 = 1.1 s, so more than
    // one second must be gone.
    EXPECT_LT(keptSeconds(a.keeps), a.duration - 1.0);
}

// At 16 kHz a window of 0.05 s holds 800 samples. One second is 16000 / 800 = 20 windows exactly;
// 1.01 s is 16160 samples, so the 160 left over get a level of their own, the 21st.
TEST_F(Analyze, OneLevelPerWindowOfTheDecodedSound) {
    // 16 kHz mono float needs no conversion: the reader sees exactly these samples.
    const fs::path second = test::makeSound(
        dir, "exact.wav", {.pieces = {tone(1.0)}, .sampleRate = 16000}, {"-c:a", "pcm_f32le"});
    const fs::path longer =
        test::makeSound(dir, "exact160.wav", {.pieces = {tone(1.01, 1.0)}, .sampleRate = 16000},
                        {"-c:a", "pcm_f32le"});
    TambleEngine engine;
    EXPECT_EQ(engine.analyze(second, standard()).levels.size(), 20U);
    const Analysis a = engine.analyze(longer, standard());
    ASSERT_EQ(a.levels.size(), 21U);
    // Levels are linear RMS values, not decibels: a sine of amplitude 1 measures 1 / sqrt(2).
    EXPECT_NEAR(a.levels[0], 0.7071f, 2e-3f); // a full-scale sine
}

// The analysis alone decides the container; nothing is written here. Sound without video goes to
// M4A and H.264 to MP4 in either mode, while Motion JPEG gets MP4 when frame accurate and a
// QuickTime movie otherwise.
TEST_F(Analyze, ChoosesTheContainerOfTheShortenedCopy) {
    const fs::path audio = test::makeSound(dir, "plan.m4a", kTonePauseTone, {"-c:a", "aac"});
    const fs::path h264 =
        test::makeVideo(dir, "plan.mp4", {.seconds = 4.0, .audioTracks = {kTonePauseTone}});
    const fs::path mjpeg = test::makeVideo(
        dir, "plan.mov",
        {.seconds = 4.0, .videoArgs = {"-c:v", "mjpeg"}, .audioTracks = {kTonePauseTone}});
    const struct {
        fs::path file;
        bool frameAccurate;
        OutputFileType type;
        const char* extension;
        bool hasVideo;
    } cases[] = {
        {audio, true, OutputFileType::appleM4A, "m4a", false},
        {audio, false, OutputFileType::appleM4A, "m4a", false},
        {h264, true, OutputFileType::mpeg4, "mp4", true},
        {h264, false, OutputFileType::mpeg4, "mp4", true},
        {mjpeg, true, OutputFileType::mpeg4, "mp4", true},
        {mjpeg, false, OutputFileType::quickTimeMovie, "mov", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.filename().string() + (c.frameAccurate ? " accurate" : " fast"));
        TambleEngine engine;
        const Analysis a = engine.analyze(c.file, standard(c.frameAccurate));
        EXPECT_EQ(a.outputFileType, c.type);
        EXPECT_EQ(a.outputExtension, c.extension);
        EXPECT_EQ(a.hasVideo, c.hasVideo);
        // The choice of container must not change which pauses are found.
        EXPECT_EQ(a.silences.size(), 1U);
    }
}

TEST_F(Analyze, ARecordingWithoutPausesIsKeptWhole) {
    const fs::path tone3 =
        test::makeSound(dir, "tone.m4a", {.pieces = {tone(3.0)}}, {"-c:a", "aac"});
    // Each track is silent where the other sounds: the mix of all tracks has no pause.
    const fs::path twoTracks =
        test::makeVideo(dir, "two-tracks.mp4",
                        {.seconds = 4.0,
                         .audioTracks = {{.pieces = {tone(2.0), silence(2.0)}},
                                         {.pieces = {silence(2.0), tone(2.0)}}}});
    // Read alone, either track of the second file has a two-second pause, well over the minimum of
    // 0.6 s. An empty result therefore shows that both tracks were measured together.
    for (const fs::path& file : {tone3, twoTracks}) {
        SCOPED_TRACE(file.filename().string());
        TambleEngine engine;
        const Analysis a = engine.analyze(file, standard());
        EXPECT_TRUE(a.silences.empty());
        ASSERT_EQ(a.keeps.size(), 1U);
        // The single keep must match the recording exactly, with no padding or rounding at its
        // ends.
        EXPECT_EQ(a.keeps[0], (Segment{0.0, a.duration}));
    }
}

// Neither file states its length: the MP3 is written without its Xing header, and ADTS has no
// place for a total. The engine has to take the duration from the media it reads.
TEST_F(Analyze, EstablishesTheDurationFFmpegOnlyEstimates) {
    // A loud second, then four quiet ones: the bit rate of the start says little about
    // the length, so FFmpeg's estimate from it is far off for files without a length.
    const Sound loudThenQuiet{.pieces = {tone(1.0, 0.8), silence(4.0)}};
    const struct {
        const char* name;
        std::vector<std::string> encode;
    } cases[] = {
        {.name = "noxing.mp3", .encode = {"-c:a", "libmp3lame", "-q:a", "4", "-write_xing", "0"}},
        {.name = "raw.aac", .encode = {"-c:a", "aac", "-f", "adts"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = test::makeSound(dir, c.name, loudThenQuiet, c.encode);
        const double estimate =
            std::stod(test::ffprobe(file, {"-show_entries", "format=duration", "-of", "csv=p=0"}));
        // Checks the fixture itself. If FFmpeg's own estimate came within 0.3 s of the real five
        // seconds, the test would pass without showing anything about the engine.
        ASSERT_GT(std::abs(estimate - 5.0), 0.3) << "the fixture no longer needs the packets";
        TambleEngine engine;
        const Analysis a = engine.analyze(file, standard());
        EXPECT_NEAR(a.duration, 5.0, 0.08);
        // The trailing pause and the last keep end where the sound really ends.
        ASSERT_FALSE(a.silences.empty());
        // Both ends must be the same value, so that no sliver is left between the last pause and
        // the end of the recording.
        EXPECT_DOUBLE_EQ(a.silences.back().end, a.duration);
        EXPECT_NEAR(static_cast<double>(a.levels.size()) * 0.05, a.duration, 0.06);
    }
}

// Tried with and without padding, because padding must not turn the edges of the silence into
// keeps and so hide that there is no sound.
TEST_F(Analyze, SilenceFromStartToEndIsAllSilent) {
    const fs::path file = test::makeSound(dir, "silent.wav", {.pieces = {silence(3.0)}});
    for (const double padding : {0.0, 0.15}) {
        TambleEngine engine;
        TambleSettings settings = standard();
        settings.padding = padding;
        try {
            (void)engine.analyze(file, settings);
            FAIL() << "padding " << padding;
        } catch (const TambleError& e) {
            EXPECT_EQ(e.kind(), TambleError::Kind::allSilent);
        }
    }
}

// Progress starts at 0.0, never goes back and stays below 1.0 while the file is being read. The
// second half cancels from inside the callback, on the thread that is analysing.
TEST_F(Analyze, ReportsProgressWhileReadingAndStopsOnCancel) {
    const fs::path file = test::makeSound(dir, "progress.wav", {.pieces = {tone(6.0)}});
    TambleEngine engine;
    std::vector<double> values;
    (void)engine.analyze(file, standard(), [&](double f) { values.push_back(f); });
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_LT(values.back(), 1.0);
    EXPECT_GT(values.back(), 0.5);

    std::size_t calls = 0;
    EXPECT_THROW(
        {
            (void)engine.analyze(file, standard(), [&](double) {
                ++calls;
                engine.cancel();
            });
        },
        TambleError);
    // The cancel takes effect before progress is reported again.
    EXPECT_EQ(calls, 1U);
    // The request outlives the exception, so a caller can still ask afterwards whether a cancel
    // was made.
    EXPECT_TRUE(engine.cancelRequested());
    // The next analysis clears the request and runs to its end.
    EXPECT_NO_THROW((void)engine.analyze(file, standard()));
    EXPECT_FALSE(engine.cancelRequested());
}

// The cache holds measured levels, not results, so other settings must give new pauses from the
// same levels. The quiet tone of amplitude 0.05 has an RMS of about -29 dB: sound at a threshold
// of -35 dB, but part of one long pause at -20 dB.
TEST_F(Analyze, MeasuresAFileOnceWhateverTheSettings) {
    const fs::path file = test::makeSound(
        dir, "cached.wav",
        {.pieces = {tone(1.0), silence(0.8), tone(0.5, 0.05), silence(2.0), tone(1.0)}});
    const TambleSettings other{.thresholdDB = -20.0, .minPause = 0.3, .padding = 0.05};
    TambleEngine plain;
    // The reference result comes from an engine without a shared cache and is taken while the real
    // bytes are still in the file.
    const Analysis expected = plain.analyze(file, other);

    TambleEngine engine{std::make_shared<LevelCache>()};
    const Analysis first = engine.analyze(file, standard());
    // Checks the fixture: if both settings gave the same pauses, a wrongly reused result could not
    // be told from a new one.
    ASSERT_NE(first.silences, expected.silences) << "the settings make no difference here";

    // Same size, same time, other bytes: the levels measured before are used.
    const auto modified = fs::last_write_time(file);
    // Kept for two reasons: its size shapes the replacement, and the real recording is put back at
    // the end.
    const std::string original = test::fileContents(file);
    (void)test::makeBytes(dir, "cached.wav", std::string(original.size(), '\x7f'));
    // Rewriting the file changed its time, so the old one is set again. Size and time now match
    // the cached entry although the content is no recording, and any attempt to read it would
    // fail.
    fs::last_write_time(file, modified);
    std::vector<double> progress;
    const Analysis again = engine.analyze(file, other, [&](double f) { progress.push_back(f); });
    EXPECT_EQ(again.levels, first.levels);
    EXPECT_EQ(again.silences, expected.silences);
    EXPECT_EQ(again.keeps, expected.keeps);
    EXPECT_EQ(again.duration, expected.duration);
    EXPECT_EQ(again.outputFileType, expected.outputFileType);
    // With cached levels there is nothing to read, so progress is reported once, as complete. A
    // measured analysis starts at 0.0 instead.
    EXPECT_EQ(progress, std::vector<double>{1.0});

    // Written since: measured again (and now it is no recording at all).
    fs::last_write_time(file, modified + std::chrono::seconds{5});
    // The size is unchanged and only the time differs, by five seconds. That alone must make the
    // cached levels unusable.
    try {
        (void)engine.analyze(file, other);
        ADD_FAILURE() << "the changed file was not read again";
    } catch (const TambleError& e) {
        EXPECT_EQ(e.kind(), TambleError::Kind::unreadable);
    }
    // Restored, under its old time: measured again, not taken from an older entry.
    (void)test::makeBytes(dir, "cached.wav", original);
    fs::last_write_time(file, modified);
    EXPECT_EQ(engine.analyze(file, standard()).silences, first.silences);
}

// Decoding errors in a few packets must not end the analysis. The pause after the damage has to
// stay at its place in time, or cuts made from it would fall in the wrong spot.
TEST_F(Analyze, SkipsAFewCorruptPackets) {
    const fs::path clean =
        test::makeSound(dir, "clean.mp3", kTonePauseTone, {"-c:a", "libmp3lame", "-b:a", "128k"});
    // At 128 kbit/s the four seconds take about 64000 bytes, so an eighth of the file is near 0.5
    // s, and 600 bytes cover roughly 0.04 s of it.
    std::string bytes = test::fileContents(clean);
    // Scribble over a few frames in the middle of the first tone.
    for (std::size_t i = bytes.size() / 8; i < bytes.size() / 8 + 600; ++i) {
        bytes[i] = static_cast<char>(i * 37);
    }
    const fs::path damaged = test::makeBytes(dir, "damaged.mp3", bytes);
    // A full decode that prints errors only: empty output would mean the damage went unnoticed and
    // the test shows nothing. The "file:" prefix keeps FFmpeg from reading the path as another
    // protocol.
    const auto check = test::runTool(
        {"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + damaged.string(), "-f", "null", "-"});
    ASSERT_FALSE(check.output.empty()) << "FFmpeg finds nothing wrong with the damage";
    TambleEngine engine;
    const Analysis a = engine.analyze(damaged, standard());
    EXPECT_NEAR(a.duration, 4.0, 0.1);
    EXPECT_NEAR(static_cast<double>(a.levels.size()) * 0.05, a.duration, 0.1);
    ASSERT_FALSE(a.silences.empty());
    EXPECT_NEAR(a.silences.back().start, 1.0, 0.1); // the timeline did not slip
}

TEST_F(Analyze, BelievesTheMediaRatherThanTheHeader) {
    // A data chunk that claims 4 GB holds one second: the recording lasts one second.
    const fs::path wav = test::makeRawWav(dir, "claims.wav", {.declaredBytes = 0xfffffff0U});
    TambleEngine engine;
    const Analysis a = engine.analyze(wav, standard());
    EXPECT_NEAR(a.duration, 1.0, 1e-6);
    // One second in windows of 0.05 s. Levels made up for the claimed length would run into the
    // thousands.
    EXPECT_EQ(a.levels.size(), 20U);
}

// Each kind of bad input must end in a TambleError of the right kind, without a hang or a made-up
// result. The recordings are prepared first, and the table then pairs each file with its expected
// error.
TEST_F(Analyze, BadInputFailsClearly) {
    const fs::path sound =
        test::makeSound(dir, "bad-source.m4a", {.pieces = {tone(4.0)}}, {"-c:a", "aac"});
    const fs::path faststart = test::makeSound(dir, "bad-source-fs.m4a", {.pieces = {tone(4.0)}},
                                               {"-c:a", "aac", "-movflags", "+faststart"});
    const fs::path xing =
        test::makeSound(dir, "bad-source.mp3", {.pieces = {tone(4.0)}}, {"-c:a", "libmp3lame"});
    // One second of AAC whose sample table stamps each frame 135 hours after the one
    // before, in a recording whose headers agree: measuring it would take hours.
    std::string stamps = test::fileContents(
        test::makeSound(dir, "bad-long-source.m4a", {.pieces = {tone(1.0)}}, {"-c:a", "aac"}));
    // Finds the first occurrence of the four-letter box type and overwrites bytes at an offset
    // counted from that type, not from the start of the box. The length never changes, so
    // positions stored elsewhere in the file stay valid. The assertion returns from this lambda
    // only.
    const auto patch = [&stamps](std::string_view box, std::size_t at, std::string_view bytes) {
        const std::size_t found = stamps.find(box);
        ASSERT_NE(found, std::string::npos) << box;
        stamps.replace(found + at, bytes.size(), bytes);
    };
    // After the type come version and flags, the entry count and the first sample count, four
    // bytes each, so the duration starts at 16. At 1/4410 s, 0x7fffffff units are about 486958 s,
    // or 135 hours.
    patch("stts", 16, "\x7f\xff\xff\xff");                   // the first sample duration
    // A box of type "free" is padding that readers skip. Renaming the edit list disables it
    // without moving any other byte.
    patch("edts", 0, "free");                                // no edit list to cut it back
    // The duration follows the type, version and flags, two times and the time scale. At 1/1000 s
    // the value is about 596 hours, so the movie header also claims a very long recording.
    patch("mvhd", 20, "\x7f\xff\xff\xff");                   // duration at 1/1000 s
    // The sv suffix is needed because the bytes begin with zeros: converted from a plain literal,
    // the view would end at the first zero and be empty.
    patch("mdhd", 16, "\x00\x00\x11\x3a\x7f\xff\xff\xff"sv); // 1/4410 s, duration
    const fs::path longClaim = test::makeBytes(dir, "bad-long.m4a", stamps);
    const fs::path fifo = dir.file("bad-fifo.m4a");
    // Opening a pipe for reading normally blocks until something writes to it, and nothing does
    // here. The engine has to turn it down for not being a regular file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto size = [](const fs::path& p) { return static_cast<std::size_t>(fs::file_size(p)); };

    // Most rows check the kind alone. Where "unreadable" could have several causes, detail names
    // the text that must appear too, so that the pipe and the overlong recording are rejected for
    // the intended reason.
    const struct {
        const char* name;
        fs::path file;
        TambleError::Kind kind;
        const char* detail = nullptr; // the "diag." text the description must hold
    } cases[] = {
        {"missing", dir.file("missing.wav"), TambleError::Kind::unreadable},
        {"directory", dir.path(), TambleError::Kind::unreadable},
        {"fifo", fifo, TambleError::Kind::unreadable, "diag.notAFile"},
        {"empty", test::makeBytes(dir, "empty.mp4", ""), TambleError::Kind::unreadable},
        {"text", test::makeBytes(dir, "notes.mp3", "Shopping list: milk, eggs.\n"),
         TambleError::Kind::unreadable},
        {"random bytes", test::makeRandomBytes(dir, "noise.m4a", 200000),
         TambleError::Kind::unreadable},
        {"truncated, index at the end", test::makeTruncated(dir, "cut.m4a", sound, size(sound) / 2),
         TambleError::Kind::unreadable},
        {"truncated, index in front",
         test::makeTruncated(dir, "cut-fs.m4a", faststart, size(faststart) / 2),
         TambleError::Kind::unreadable},
        {"truncated mp3 with a length header",
         test::makeTruncated(dir, "cut.mp3", xing, size(xing) / 2), TambleError::Kind::unreadable},
        {"claims more than 100 hours", longClaim, TambleError::Kind::unreadable, "diag.tooLong"},
        {"video without sound", test::makeVideo(dir, "mute.mp4", {.seconds = 2.0}),
         TambleError::Kind::noAudioTrack},
        {"no channels", test::makeRawWav(dir, "ch0.wav", {.channels = 0}),
         TambleError::Kind::unreadable},
        {"no sample rate", test::makeRawWav(dir, "rate0.wav", {.sampleRate = 0}),
         TambleError::Kind::unreadable},
        {"3 samples a second",
         test::makeRawWav(dir, "rate3.wav", {.sampleRate = 3, .samples = 4000}),
         TambleError::Kind::unreadable},
        {"too many channels", test::makeRawWav(dir, "ch300.wav", {.channels = 300, .samples = 100}),
         TambleError::Kind::unreadable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TambleEngine engine;
        try {
            (void)engine.analyze(c.file, standard());
            // Unlike FAIL(), this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "analysed";
        } catch (const std::exception& e) {
            // The handler takes any standard exception, and kindOf() then reports one that is not
            // a TambleError, so a stray library exception fails its own case instead of ending the
            // loop.
            EXPECT_EQ(kindOf(std::current_exception()), c.kind);
            if (c.detail != nullptr) {
                // The detail is a key, so the message is searched for its localized text and not
                // for the key itself.
                EXPECT_NE(std::string{e.what()}.find(l10n::text(c.detail)), std::string::npos)
                    << e.what();
            }
        }
    }
}

} // namespace
} // namespace sorvane
