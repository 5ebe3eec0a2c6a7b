// Measuring in chunks side by side gives the levels of the one pass: the same pauses, and
// every level within 0.01 dB, on every kind of sound the chunks take; sound they cannot
// follow is measured in one pass. Progress, the levels handed on while measuring, and
// cancel.

#include "engine/LevelCache.h"
#include "engine/TambleEngine.h"
#include "engine/TambleError.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace sorvane {
namespace {

namespace fs = std::filesystem;
using test::silence;
using test::Sound;
using test::speech;
using test::tone;

// About twenty seconds of speech, tones and pauses, so that three-second chunks meet in
// sound and in silence alike.
Sound talk(int sampleRate = 44100) {
    return {.pieces = {speech("Welcome back. Today we talk about the pause."), silence(1.3),
                       tone(2.1, 0.3), silence(0.7),
                       speech("When you record a lecture you stop to think."), silence(2.4),
                       tone(1.7, 0.05), speech("Those moments add up, one after another."),
                       silence(0.9), tone(1.2, 0.6)},
            .sampleRate = sampleRate};
}

TambleSettings standard() {
    return {.thresholdDB = -35.0, .minPause = 0.6, .padding = 0.15};
}

// How far the levels measured in chunks may lie from those of the one pass: every level
// above -70 dBFS within `audible` decibels, and `share` of all levels within 0.01 dB.
struct Tolerance {
    double audible{0.01};
    double share{1.0};
};

struct Differences {
    double largest{0.0};         // dB, over the levels above -70 dBFS
    double withinHundredth{1.0}; // the share of levels within 0.01 dB
};

double decibels(float level) {
    return 20.0 * std::log10(std::max(static_cast<double>(level), 1e-12));
}

Differences differences(const std::vector<float>& a, const std::vector<float>& b) {
    Differences d;
    std::size_t close = 0;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const double difference = std::fabs(decibels(a[i]) - decibels(b[i]));
        const double louder = std::max(decibels(a[i]), decibels(b[i]));
        close += difference <= 0.01 || louder < -100.0 ? 1 : 0;
        if (louder >= -70.0) {
            d.largest = std::max(d.largest, difference);
        }
    }
    d.withinHundredth = n == 0 ? 1.0 : static_cast<double>(close) / static_cast<double>(n);
    return d;
}

Analysis analyse(const fs::path& file, const TambleEngine::MeasuringOptions& options,
                 bool* chunked = nullptr) {
    TambleEngine engine;
    engine.setMeasuringOptions(options);
    Analysis a = engine.analyze(file, standard());
    if (chunked != nullptr) {
        *chunked = engine.measuredInChunks();
    }
    return a;
}

TEST(ChunkedLevels, GiveTheLevelsOfTheOnePass) {
    test::FixtureDir& dir = test::sharedFixtureDir();
    // AAC fills bands it codes as noise from one random generator that runs through the
    // whole stream: a decoder started mid-way draws other noise, and quiet levels came
    // out tenths of a decibel off (0.22 dB at -35 dBFS in the 64 kb/s file here), so AAC
    // with noise bands (FFmpeg's encoder makes them by default) is measured in one pass,
    // and must say so; AAC without them is measured in chunks.
    const fs::path aac =
        test::makeSound(dir, "talk.m4a", talk(), {"-c:a", "aac", "-ac", "2", "-b:a", "64k"});
    const std::vector<std::string> noNoise = {"-c:a", "aac", "-aac_pns", "0", "-b:a", "64k"};
    std::vector<std::string> stereoNoNoise = noNoise;
    stereoNoNoise.insert(stereoNoNoise.end(), {"-ac", "2"});
    const fs::path plainAac = test::makeSound(dir, "plain.m4a", talk(), stereoNoNoise);
    const struct {
        const char* name;
        fs::path file;
        std::optional<bool> chunked{true}; // none: either way
        Tolerance tolerance{};
    } cases[] = {
        {.name = "MP3",
         .file = test::makeSound(dir, "talk.mp3", talk(), {"-c:a", "libmp3lame", "-q:a", "4"})},
        {.name = "MP2", .file = test::makeSound(dir, "talk.mp2", talk(), {"-c:a", "mp2"})},
        {.name = "Opus",
         .file = test::makeSound(dir, "talk.opus", talk(48000), {"-c:a", "libopus"})},
        {.name = "FLAC", .file = test::makeSound(dir, "talk.flac", talk(22050), {"-c:a", "flac"})},
        {.name = "PCM", .file = test::makeSound(dir, "talk.wav", talk(), {"-ac", "2"})},
        {.name = "AAC", .file = aac, .chunked = false},
        {.name = "AAC without noise bands", .file = plainAac},
        {.name = "mono AAC without noise bands",
         .file = test::makeSound(dir, "plain-mono.m4a", talk(22050), noNoise)},
        {.name = "5.1 AAC without noise bands",
         .file = test::makeSound(dir, "plain-51.m4a", talk(48000),
                                 {"-c:a", "aac", "-aac_pns", "0", "-ac", "6", "-b:a", "192k"})},
        {.name = "5.1 AAC",
         .file = test::makeWithFfmpeg(
             dir, "talk-51.m4a",
             {"-i", "file:" + test::makeSound(dir, "talk-48k.wav", talk(48000)).string(), "-af",
              "pan=5.1|FL=c0|FR=c0|FC=c0|LFE=0.1*c0|BL=c0|BR=c0", "-c:a", "aac", "-b:a", "192k"}),
         .chunked = false},
        // Timestamps in milliseconds: the sound is placed by its count.
        {.name = "MP3 in Matroska",
         .file = test::makeSound(dir, "coarse.mka", talk(), {"-c:a", "libmp3lame"})},
        // FLAC and raw sound in Matroska: the packets' durations are rounded to the
        // millisecond, their sound is not.
        {.name = "FLAC in Matroska",
         .file = test::makeSound(dir, "coarse-flac.mka", talk(), {"-c:a", "flac"})},
        {.name = "PCM in Matroska",
         .file = test::makeSound(dir, "coarse-pcm.mka", talk(), {"-c:a", "pcm_s16le"})},
        // Copied three times over: at each join the sample table stretches one packet's
        // duration so that the stamps stay on time, and they then run a sample off the
        // decoded sound, which the one pass takes for jitter and counts on.
        {.name = "AAC looped",
         .file = test::makeWithFfmpeg(
             dir, "looped.m4a", {"-stream_loop", "2", "-i", "file:" + aac.string(), "-c", "copy"}),
         .chunked = false},
        // At each join of the copies the stamps run a sample off the decoded sound (see
        // above): whether a chunk that meets one there can tell where it stands depends on
        // how the joins fall, so either way of measuring is right, with the one pass's
        // levels.
        {.name = "AAC without noise bands looped",
         .file = test::makeWithFfmpeg(
             dir, "plain-looped.m4a",
             {"-stream_loop", "2", "-i", "file:" + plainAac.string(), "-c", "copy"}),
         .chunked = std::nullopt},
        {.name = "video with AAC sound",
         .file = test::makeVideo(dir, "talk-aac.mp4", {.seconds = 22.0, .audioTracks = {talk()}}),
         .chunked = false},
        {.name = "video with AAC sound without noise bands",
         .file = test::makeVideo(dir, "talk-plain-aac.mp4",
                                 {.seconds = 22.0, .audioArgs = noNoise, .audioTracks = {talk()}})},
        {.name = "video with MP3 sound",
         .file = test::makeVideo(
             dir, "talk.mp4",
             {.seconds = 22.0, .audioArgs = {"-c:a", "libmp3lame"}, .audioTracks = {talk()}})},
        // Vorbis blocks vary in length; a decoder gives nothing for the first packet it
        // gets. Matroska stamps them to the millisecond.
        {.name = "Vorbis",
         .file = test::makeSound(dir, "talk.ogg", talk(), {"-c:a", "libvorbis", "-ac", "2"})},
        {.name = "Vorbis in WebM",
         .file = test::makeSound(dir, "talk.webm", talk(48000), {"-c:a", "libvorbis"})},
    };
    const TambleEngine::MeasuringOptions onePass{.shortestChunked = 1e9};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Analysis expected = analyse(c.file, onePass);
        ASSERT_GT(expected.silences.size(), 2U);
        std::optional<std::vector<float>> first;
        for (const unsigned threads : {1U, 3U, 8U}) {
            SCOPED_TRACE(threads);
            bool chunked = false;
            const Analysis a =
                analyse(c.file, {.threads = threads, .chunkSeconds = 3.0, .shortestChunked = 0.0},
                        &chunked);
            if (c.chunked) {
                EXPECT_EQ(chunked, *c.chunked);
            }
            EXPECT_EQ(a.silences, expected.silences);
            EXPECT_EQ(a.keeps, expected.keeps);
            ASSERT_EQ(a.levels.size(), expected.levels.size());
            const Differences d = differences(a.levels, expected.levels);
            EXPECT_LE(d.largest, c.tolerance.audible);
            EXPECT_GE(d.withinHundredth, c.tolerance.share);
            RecordProperty(std::string{c.name} + " on " + std::to_string(threads) +
                               " threads: largest difference (dB)",
                           std::to_string(d.largest));
            // The chunks do not depend on the number of threads, nor then the levels.
            if (!first) {
                first = a.levels;
            } else {
                EXPECT_EQ(a.levels, *first);
            }
        }
    }
}

// Ogg stamps a Vorbis packet here and there a few blocks off its sound (after a switch
// from a long block to a short one); a chunk must not count from such a stamp. A minute
// in chunks of a second: some start on such a packet.
TEST(ChunkedLevels, VorbisChunksDoNotStartOnAStampOggPutsOff) {
    test::FixtureDir& dir = test::sharedFixtureDir();
    Sound minute = talk();
    for (int i = 0; i < 2; ++i) {
        const std::vector<test::Piece> once = talk().pieces;
        minute.pieces.insert(minute.pieces.end(), once.begin(), once.end());
    }
    const fs::path ogg =
        test::makeSound(dir, "minute.ogg", minute, {"-c:a", "libvorbis", "-ac", "2"});
    const Analysis expected = analyse(ogg, {.shortestChunked = 1e9});
    bool chunked = false;
    const Analysis a =
        analyse(ogg, {.threads = 4, .chunkSeconds = 1.0, .shortestChunked = 0.0}, &chunked);
    EXPECT_TRUE(chunked);
    EXPECT_EQ(a.silences, expected.silences);
    ASSERT_EQ(a.levels.size(), expected.levels.size());
    EXPECT_LE(differences(a.levels, expected.levels).largest, 0.01);
}

TEST(ChunkedLevels, SoundTheChunksCannotFollowIsMeasuredInOnePass) {
    test::FixtureDir& dir = test::sharedFixtureDir();
    const Sound part = {.pieces = {tone(4.0, 0.3), silence(2.0), tone(4.0, 0.3)}};
    const struct {
        const char* name;
        fs::path file;
    } cases[] = {
        // An adaptive codec carries its state from block to block.
        {"ADPCM", test::makeSound(dir, "adpcm.wav", part, {"-c:a", "adpcm_ms"})},
        {"two tracks",
         test::makeVideo(dir, "two.mp4", {.seconds = 10.0, .audioTracks = {part, part}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Analysis expected = analyse(c.file, {.shortestChunked = 1e9});
        bool chunked = true;
        const Analysis a =
            analyse(c.file, {.threads = 4, .chunkSeconds = 2.0, .shortestChunked = 0.0}, &chunked);
        EXPECT_FALSE(chunked);
        EXPECT_EQ(a.levels, expected.levels);
    }
}

// A damaged file read in chunks fails as it does in one pass, never with levels made up
// of what the chunks could read.
TEST(ChunkedLevels, ADamagedFileFailsAsInOnePass) {
    test::FixtureDir& dir = test::sharedFixtureDir();
    const fs::path m4a =
        test::makeSound(dir, "whole-fs.m4a", talk(), {"-c:a", "aac", "-movflags", "+faststart"});
    const fs::path mp3 = test::makeSound(dir, "whole.mp3", talk(), {"-c:a", "libmp3lame"});
    const auto half = [](const fs::path& file) { return fs::file_size(file) / 2; };
    const struct {
        const char* name;
        fs::path file;
    } cases[] = {
        {"truncated m4a", test::makeTruncated(dir, "half-fs.m4a", m4a, half(m4a))},
        {"truncated mp3", test::makeTruncated(dir, "half.mp3", mp3, half(mp3))},
    };
    const auto failure = [](const fs::path& file, const TambleEngine::MeasuringOptions& options) {
        try {
            (void)analyse(file, options);
        } catch (const TambleError& e) {
            return std::string{e.what()};
        }
        return std::string{"measured"};
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string expected = failure(c.file, {.shortestChunked = 1e9});
        EXPECT_NE(expected, "measured");
        EXPECT_EQ(failure(c.file, {.threads = 4, .chunkSeconds = 1.0, .shortestChunked = 0.0}),
                  expected);
    }
}

// The levels handed on while a file was measured, and its analysis.
struct Arrivals {
    Analysis analysis;
    bool chunked{false};
    std::size_t expected{0};
    bool announcedFirst{false}; // the first call had no levels and said how many to expect
    bool onTheCallingThread{true};
    std::vector<float> levels; // the value that arrived last at each index
    std::vector<int> times;    // how often a level arrived at each index
    std::size_t batches{0};
    std::size_t arrivedCount{0};
    // How many levels had arrived by the last progress report.
    std::size_t arrivedBeforeLastProgress{0};
};

Arrivals measureWatching(const fs::path& file, const TambleEngine::MeasuringOptions& options,
                         std::shared_ptr<LevelCache> cache = nullptr) {
    TambleEngine engine{std::move(cache)};
    engine.setMeasuringOptions(options);
    Arrivals arrivals;
    const std::thread::id caller = std::this_thread::get_id();
    arrivals.analysis = engine.analyze(
        file, standard(),
        [&](double) { arrivals.arrivedBeforeLastProgress = arrivals.arrivedCount; },
        [&](const TambleEngine::MeasuredLevels& batch) {
            if (arrivals.batches++ == 0) {
                arrivals.announcedFirst = batch.levels.empty() && batch.expected > 0;
            }
            arrivals.expected = batch.expected;
            arrivals.arrivedCount += batch.levels.size();
            arrivals.onTheCallingThread =
                arrivals.onTheCallingThread && std::this_thread::get_id() == caller;
            const std::size_t end = batch.first + batch.levels.size();
            if (arrivals.levels.size() < end) {
                arrivals.levels.resize(end, -1.0f);
                arrivals.times.resize(end, 0);
            }
            for (std::size_t i = 0; i < batch.levels.size(); ++i) {
                arrivals.levels[batch.first + i] = batch.levels[i];
                ++arrivals.times[batch.first + i];
            }
        });
    arrivals.chunked = engine.measuredInChunks();
    return arrivals;
}

// While a file is measured its levels arrive, in one pass or in chunks on any number of
// threads, each with the value it has in the analysis, and all of them.
TEST(ChunkedLevels, EveryLevelArrivesWhileMeasuringAsTheAnalysisHasIt) {
    test::FixtureDir& dir = test::sharedFixtureDir();
    const fs::path mp3 = test::makeSound(dir, "arrive.mp3", talk(), {"-c:a", "libmp3lame"});
    const fs::path flac = test::makeSound(dir, "arrive.flac", talk(22050), {"-c:a", "flac"});
    // Two MP3 streams one after the other, the second at another sample rate: the chunks
    // before the change are measured, the one at it finds the format changed.
    const fs::path changing = test::makeBytes(
        dir, "changing.mp3",
        test::fileContents(mp3) + test::fileContents(test::makeSound(
                                      dir, "arrive-22k.mp3", talk(22050), {"-c:a", "libmp3lame"})));
    const struct {
        const char* name;
        fs::path file;
        TambleEngine::MeasuringOptions options;
        bool chunked{true};
        // Measured again in one pass after the chunks, whose levels arrived first.
        bool again{false};
    } cases[] = {
        {.name = "MP3 in one pass",
         .file = mp3,
         .options = {.shortestChunked = 1e9},
         .chunked = false},
        {.name = "MP3 in chunks on one thread",
         .file = mp3,
         .options = {.threads = 1, .chunkSeconds = 3.0, .shortestChunked = 0.0}},
        {.name = "MP3 in chunks on four threads",
         .file = mp3,
         .options = {.threads = 4, .chunkSeconds = 3.0, .shortestChunked = 0.0}},
        {.name = "FLAC in chunks on three threads",
         .file = flac,
         .options = {.threads = 3, .chunkSeconds = 2.0, .shortestChunked = 0.0}},
        {.name = "MP3 changing its rate, measured again in one pass",
         .file = changing,
         .options = {.threads = 1, .chunkSeconds = 2.0, .shortestChunked = 0.0},
         .chunked = false,
         .again = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Arrivals a = measureWatching(c.file, c.options);
        EXPECT_EQ(a.chunked, c.chunked);
        EXPECT_TRUE(a.announcedFirst);
        EXPECT_TRUE(a.onTheCallingThread);
        EXPECT_EQ(a.levels, a.analysis.levels);
        const std::size_t count = a.analysis.levels.size();
        EXPECT_NEAR(static_cast<double>(a.expected), static_cast<double>(count), 20.0);
        std::size_t twice = 0;
        for (const int n : a.times) {
            EXPECT_GE(n, 1);
            EXPECT_LE(n, c.again ? 2 : 1);
            twice += n == 2 ? 1 : 0;
        }
        EXPECT_EQ(twice > 0, c.again);
        // They arrive while the file is measured, not all at its end; with a pool of
        // threads the first report may come when every chunk is done.
        if (!c.chunked || c.options.threads == 1) {
            EXPECT_GT(a.arrivedBeforeLastProgress, 0U);
        }
        // Batches of about a second of sound or a chunk, not level by level.
        EXPECT_LE(a.batches, (c.again ? 2 : 1) * (count / 20) + 4);
        RecordProperty(std::string{c.name} + ": batches", std::to_string(a.batches));
    }

    // A file measured before takes its levels from the cache: none arrive.
    const auto cache = std::make_shared<LevelCache>();
    (void)measureWatching(mp3, {.shortestChunked = 1e9}, cache);
    const Arrivals cached = measureWatching(mp3, {.shortestChunked = 1e9}, cache);
    EXPECT_EQ(cached.batches, 0U);
}

// Pauses that hold a noise floor near -95 dBFS instead of digital silence: beside speech
// their levels differ between readings by the resampler's rounding, which must not send
// the recording back to the one pass, whatever the chunks' length.
TEST(ChunkedLevels, AQuietNoiseFloorBesideSpeechStaysInChunks) {
    test::FixtureDir& dir = test::sharedFixtureDir();
    const fs::path talking = test::makeSound(dir, "floor-talk.wav", talk());
    const fs::path file = test::makeWithFfmpeg(
        dir, "floor.wav",
        {"-i", "file:" + talking.string(), "-f", "lavfi", "-i", "anoisesrc=a=0.00003:seed=3",
         "-filter_complex", "[0:a][1:a]amix=inputs=2:normalize=0:duration=first", "-ac", "2",
         "-c:a", "pcm_s16le"});
    const Analysis expected = analyse(file, {.shortestChunked = 1e9});
    for (const double seconds : {1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0}) {
        SCOPED_TRACE(seconds);
        bool chunked = false;
        const Analysis a = analyse(
            file, {.threads = 3, .chunkSeconds = seconds, .shortestChunked = 0.0}, &chunked);
        EXPECT_TRUE(chunked);
        EXPECT_EQ(a.silences, expected.silences);
        ASSERT_EQ(a.levels.size(), expected.levels.size());
        EXPECT_LE(differences(a.levels, expected.levels).largest, 0.01);
    }
}

// Raw sound of many bytes a second is measured in shorter chunks than its length alone
// would choose (each chunk's packets wait in memory), with the levels of the one pass.
TEST(ChunkedLevels, RawSoundOfManyChannelsIsMeasuredInShorterChunks) {
    test::FixtureDir& dir = test::sharedFixtureDir();
    const fs::path stereo = test::makeSound(dir, "raw-stereo.wav", talk(), {"-ac", "2"});
    const fs::path many =
        test::makeSound(dir, "raw-many.wav", talk(96000), {"-ac", "8", "-c:a", "pcm_s24le"});
    // The chunks' length left to the engine: at this length the stereo recording is one
    // chunk (its levels arrive in one batch), 8 channels at 96 kHz in 24 bits (18 Mb/s)
    // are chunks of a few seconds.
    const TambleEngine::MeasuringOptions chosen{.threads = 4, .shortestChunked = 0.0};
    const Arrivals few = measureWatching(stereo, chosen);
    const Arrivals more = measureWatching(many, chosen);
    EXPECT_LE(few.batches, 3U);
    EXPECT_GE(more.batches, 5U);
    EXPECT_TRUE(more.chunked);
    EXPECT_EQ(more.levels, more.analysis.levels);
    const Analysis expected = analyse(many, {.shortestChunked = 1e9});
    EXPECT_EQ(more.analysis.silences, expected.silences);
    ASSERT_EQ(more.analysis.levels.size(), expected.levels.size());
    EXPECT_LE(differences(more.analysis.levels, expected.levels).largest, 0.01);
}

TEST(ChunkedLevels, ProgressRisesAndCancelStopsEveryChunk) {
    test::FixtureDir& dir = test::sharedFixtureDir();
    const fs::path file = test::makeSound(dir, "long.mp3", talk(), {"-c:a", "libmp3lame"});
    TambleEngine engine;
    engine.setMeasuringOptions({.threads = 4, .chunkSeconds = 1.0, .shortestChunked = 0.0});
    std::vector<double> values;
    (void)engine.analyze(file, standard(), [&](double f) { values.push_back(f); });
    ASSERT_TRUE(engine.measuredInChunks());
    ASSERT_FALSE(values.empty());
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
    EXPECT_LT(values.back(), 1.0);

    std::size_t calls = 0;
    try {
        (void)engine.analyze(file, standard(), [&](double) {
            ++calls;
            engine.cancel();
        });
        ADD_FAILURE() << "not cancelled";
    } catch (const TambleError& e) {
        EXPECT_EQ(e.kind(), TambleError::Kind::cancelled);
    }
    EXPECT_EQ(calls, 1U);
}

} // namespace
} // namespace sorvane
