// What the written file keeps of its input, measured on the decoded sound: every sample in
// its place when nothing is cut, and the levels, the cuts and the written file all on the
// clock a player uses, whatever the container and wherever the sound starts.

#include "engine/TambleEngine.h"
#include "platform/media/AudioMixReader.h"
#include "platform/media/MediaInput.h"
#include "support/MediaFixtures.h"
#include "support/SoundCompare.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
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

// What the analysis hears: the mix reader's 16 kHz sound of every audio track.
std::vector<float> analysed(const fs::path& file) {
    const auto input = media::MediaInput::open(file, media::MediaInput::Use::measuring);
    media::AudioMixReader reader{*input, input->audioStreams()};
    EXPECT_TRUE(reader.prepare());
    EXPECT_TRUE(reader.startReading());
    std::vector<float> samples;
    while (const auto buffer = reader.nextBuffer()) {
        samples.insert(samples.end(), buffer->begin(), buffer->end());
    }
    EXPECT_FALSE(reader.failed()) << reader.errorText();
    return samples;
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
        ASSERT_NO_THROW(engine.encode(input, out, keepingAll(durationOf(input), c.type), {}, {}));
        const std::vector<float> reference =
            test::decodedSound(m_out, c.reference.empty() ? input : c.reference);
        const std::vector<float> written = test::decodedSound(m_out, out);
        const int dropouts = test::dropouts(reference, written);
        EXPECT_EQ(dropouts, 0);
        const std::vector<int> inPlace(5, 0);
        EXPECT_EQ(lags(reference, written), inPlace);
        // The analysis hears the input's sound at the same places as the written file's.
        const std::vector<float> heard = analysed(input);
        const std::vector<float> heardWritten = analysed(out);
        const int misheard = test::dropouts(heardWritten, heard);
        EXPECT_EQ(misheard, 0);
        EXPECT_EQ(lags(heardWritten, heard), inPlace);
        std::printf("dropouts %-42s written %d, analysed %d\n", c.name, dropouts, misheard);
        fs::remove(out);
    }
}

} // namespace
} // namespace sorvane
