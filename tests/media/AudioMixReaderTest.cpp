// The audio mix reader: the measuring format, timing kept to the timestamps, mixing,
// cancel from another thread, and the ways reading ends in failure.

#include "platform/media/AudioMixReader.h"
#include "platform/media/FfmpegPtr.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaInput.h"
#include "platform/media/MixGraph.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <chrono>
#include <cmath>
#include <fstream>
#include <future>
#include <numeric>

namespace sorvane::media {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;
using test::Sound;

using test::silence;
using test::tone;

struct Reading {
    std::vector<float> samples;
    bool failed{false};
    std::string error;
    std::optional<MediaError::Reason> reason;
};

Reading readAll(const fs::path& file, MediaInput::Use use = MediaInput::Use::measuring) {
    const auto input = MediaInput::open(file, use);
    AudioMixReader reader{*input, input->audioStreams()};
    EXPECT_TRUE(reader.prepare());
    EXPECT_TRUE(reader.startReading());
    Reading r;
    while (const auto buffer = reader.nextBuffer()) {
        r.samples.insert(r.samples.end(), buffer->begin(), buffer->end());
    }
    r.failed = reader.failed();
    if (const std::optional<MediaError> error = reader.error()) {
        r.error = error->what();
        r.reason = error->reason();
    }
    return r;
}

// Root mean square of the samples from `from` to `to` seconds.
double rms(const std::vector<float>& s, double from, double to) {
    const auto a = static_cast<std::size_t>(from * 16000);
    const auto b = std::min(s.size(), static_cast<std::size_t>(to * 16000));
    if (b <= a) {
        return 0.0;
    }
    double sum = 0.0;
    for (std::size_t i = a; i < b; ++i) {
        sum += double{s[i]} * s[i];
    }
    return std::sqrt(sum / static_cast<double>(b - a));
}

// Fixtures live in one folder for the whole program.
class AudioMixReaderTest : public ::testing::Test {
protected:
    FixtureDir& dir = test::sharedFixtureDir();
};

TEST_F(AudioMixReaderTest, DeliversSixteenKilohertzMonoFloat) {
    const Sound sound{.pieces = {tone(1.0, 0.8), silence(1.0)}, .sampleRate = 48000};
    const struct {
        const char* name;
        std::vector<std::string> encode;
    } cases[] = {
        {.name = "stereo.wav", .encode = {"-ac", "2"}},
        {.name = "stereo.m4a", .encode = {"-ac", "2", "-c:a", "aac"}},
        {.name = "surround.mka", .encode = {"-ac", "6", "-c:a", "flac"}},
        {.name = "low.mp3", .encode = {"-ar", "8000", "-c:a", "libmp3lame"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Reading r = readAll(test::makeSound(dir, c.name, sound, c.encode));
        EXPECT_FALSE(r.failed);
        EXPECT_NEAR(static_cast<double>(r.samples.size()), 32000.0, 1200.0);
        EXPECT_GT(rms(r.samples, 0.1, 0.9), 0.2);   // the tone, down-mixed
        EXPECT_LT(rms(r.samples, 1.1, 1.9), 0.001); // then silence
    }
}

TEST_F(AudioMixReaderTest, KeepsSoundAtItsTime) {
    const fs::path m4a = test::makeSound(dir, "late.m4a", {.pieces = {tone(1.0)}}, {"-c:a", "aac"});
    // The sound starts 1.5 s into the recording: the reader begins with that much silence.
    const fs::path late =
        test::makeWithFfmpeg(dir, "late.mp4",
                             {"-f", "lavfi", "-i", "testsrc2=size=64x64:duration=3", "-itsoffset",
                              "1.5", "-i", "file:" + m4a.string(), "-map", "0:v", "-map", "1:a",
                              "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "copy"});
    for (const auto use : {MediaInput::Use::any, MediaInput::Use::measuring}) {
        const Reading r = readAll(late, use);
        EXPECT_FALSE(r.failed);
        EXPECT_LT(rms(r.samples, 0.0, 1.45), 0.001);
        EXPECT_GT(rms(r.samples, 1.6, 2.4), 0.3);
    }
}

TEST_F(AudioMixReaderTest, MeasuringReadsTheSameSamples) {
    const fs::path m4a = test::makeSound(
        dir, "same.m4a", {.pieces = {tone(0.7), silence(0.5), tone(0.3)}}, {"-c:a", "aac"});
    const Reading normal = readAll(m4a, MediaInput::Use::any);
    const Reading lean = readAll(m4a, MediaInput::Use::measuring);
    EXPECT_EQ(normal.samples, lean.samples);
}

TEST_F(AudioMixReaderTest, BoundsWhatDamagedTimestampsCanAsk) {
    const fs::path jump = test::makeWithFfmpeg(
        dir, "jump.mka",
        {"-f", "lavfi", "-i", "sine=frequency=440:duration=2:sample_rate=16000", "-af",
         "asetpts='if(gte(T,1),PTS+3*SR,PTS)'", "-c:a", "flac"});
    // An AAC sample lasting 13 hours by its table of sample durations, in a recording that
    // says it lasts one second: the sound after it is stamped far beyond the recording.
    const fs::path m4a =
        test::makeSound(dir, "stamps.m4a", {.pieces = {tone(1.0)}}, {"-c:a", "aac"});
    std::string bytes = test::fileContents(m4a);
    const std::size_t stts = bytes.find("stts");
    ASSERT_NE(stts, std::string::npos);
    bytes.replace(stts + 16, 4, "\x7f\xff\xff\xff"); // the first entry's sample duration
    const fs::path late = test::makeBytes(dir, "stamps-late.m4a", bytes);

    // A jump forward is silence up to the sound after it, which keeps its time.
    const Reading r = readAll(jump);
    EXPECT_FALSE(r.failed) << r.error;
    EXPECT_NEAR(static_cast<double>(r.samples.size()) / 16000.0, 5.0, 0.1);
    EXPECT_GT(rms(r.samples, 0.1, 0.9), 0.05); // the sine is at 1/8 of full scale
    EXPECT_LT(rms(r.samples, 1.2, 3.8), 0.001);
    EXPECT_GT(rms(r.samples, 4.1, 4.9), 0.05);
    // Sound stamped past the end is not read, nor the silence before it made.
    const Reading beyond = readAll(late);
    EXPECT_LT(static_cast<double>(beyond.samples.size()) / 16000.0, 2.5);
}

TEST_F(AudioMixReaderTest, SumsTheTracks) {
    const fs::path both =
        test::makeVideo(dir, "both.mov",
                        {.seconds = 2.0,
                         .audioTracks = {{.pieces = {tone(1.0, 0.3), silence(1.0)}},
                                         {.pieces = {silence(1.0), tone(1.0, 0.3)}}}});
    const Reading r = readAll(both);
    EXPECT_FALSE(r.failed);
    // Each half carries one track at full strength: mixing adds, it does not scale down.
    EXPECT_NEAR(rms(r.samples, 0.1, 0.9), 0.3 / std::sqrt(2.0), 0.02);
    EXPECT_NEAR(rms(r.samples, 1.1, 1.9), 0.3 / std::sqrt(2.0), 0.02);
}

TEST_F(AudioMixReaderTest, FollowsAStreamThatChangesItsFormat) {
    // Raw AAC whose decoder's output changes half-way through: from one channel to two
    // (mixed down as it is decoded), and from 44.1 to 22.05 kHz (a new resampler).
    const struct {
        const char* name;
        std::vector<std::string> first;
        std::vector<std::string> second;
    } cases[] = {
        {"channels", {"-ac", "1", "-c:a", "aac"}, {"-ac", "2", "-c:a", "aac"}},
        {"rate", {"-ar", "44100", "-c:a", "aac"}, {"-ar", "22050", "-c:a", "aac"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name{c.name};
        const fs::path first =
            test::makeSound(dir, name + "1.aac", {.pieces = {tone(2.0)}}, c.first);
        const fs::path second =
            test::makeSound(dir, name + "2.aac", {.pieces = {tone(2.0)}}, c.second);
        const std::string bytes = test::fileContents(first) + test::fileContents(second);
        const Reading r = readAll(test::makeBytes(dir, name + ".aac", bytes));
        EXPECT_FALSE(r.failed) << r.error;
        EXPECT_NEAR(static_cast<double>(r.samples.size()) / 16000.0, 4.0, 0.15);
        for (const double at : {0.5, 1.5, 2.2, 2.5, 3.5}) {
            EXPECT_GT(rms(r.samples, at, at + 0.2), 0.3) << "at " << at << " s";
        }
    }
}

TEST_F(AudioMixReaderTest, CancelStopsReadingFromAnotherThread) {
    const fs::path file = test::makeSound(dir, "cancel.wav", {.pieces = {tone(5.0)}});
    const auto input = MediaInput::open(file);
    AudioMixReader reader{*input, input->audioStreams()};
    ASSERT_TRUE(reader.prepare());
    ASSERT_TRUE(reader.startReading());
    ASSERT_TRUE(reader.nextBuffer().has_value());
    auto other = std::async(std::launch::async, [&] { reader.cancelReading(); });
    other.wait();
    std::size_t more = 0;
    while (reader.nextBuffer()) {
        ++more;
    }
    EXPECT_EQ(more, 0U);
    EXPECT_FALSE(reader.failed());
}

TEST_F(AudioMixReaderTest, FailsWhenTheSoundIsCutShort) {
    const fs::path full = test::makeSound(dir, "full.m4a", {.pieces = {tone(4.0)}},
                                          {"-c:a", "aac", "-movflags", "+faststart"});
    const fs::path cut = test::makeTruncated(dir, "cut.m4a", full,
                                             static_cast<std::size_t>(fs::file_size(full)) / 2);
    const Reading r = readAll(cut);
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.reason, MediaError::Reason::truncated);
    EXPECT_FALSE(readAll(full).failed);
}

// FFmpeg's MPEG-TS reader, with the picture left out, says "try again" once it has lost its
// place in a damaged stretch (a bad sector, a broken broadcast): that ended the reading
// ("Resource temporarily unavailable"), though everything after the stretch reads.
TEST_F(AudioMixReaderTest, ReadsOnWhereAReaderLosesItsPlace) {
    const fs::path ts =
        test::makeWithFfmpeg(dir, "broadcast.ts",
                             {"-f", "lavfi", "-i", "sine=f=440:r=48000:duration=20", "-f", "lavfi",
                              "-i", "testsrc2=size=320x240:rate=25:duration=20", "-c:v",
                              "mpeg2video", "-b:v", "2M", "-c:a", "mp2"});
    std::string bytes = test::fileContents(ts);
    ASSERT_GT(bytes.size(), 2'000'000U);
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2), 300'000, '\0');
    const Reading r = readAll(test::makeBytes(dir, "damaged-broadcast.ts", bytes));
    EXPECT_FALSE(r.failed) << r.error;
    // The tone (at an eighth of full scale: 0.088) goes on to the end, past the stretch lost.
    EXPECT_GT(rms(r.samples, 18.0, 19.5), 0.05);
}

TEST(MixGraph, RefusesAnInputWithoutASampleFormat) {
    // What the decoder of a damaged stream may announce before its first frame.
    const MixInput unknown{.timeBase = {1, 44100}, .sampleRate = 44100, .channelMask = 4};
    EXPECT_THROW((void)MixGraph::create({unknown}, 0), MediaError);
    EXPECT_THROW((void)MixGraph::create({unknown, unknown}, 0), MediaError);
}

// One input is resampled without a filter graph: every sample comes out, in frames of any
// size, after the drain; a frame unlike the input is refused rather than misread.
TEST(MixGraph, OneInputGivesEverySampleAndRefusesOtherFrames) {
    const MixInput stereo{.timeBase = {1, 48000},
                          .sampleRate = 48000,
                          .format = AV_SAMPLE_FMT_FLTP,
                          .channelMask = AV_CH_LAYOUT_STEREO};
    const std::unique_ptr<MixGraph> graph = MixGraph::create({stereo}, 0);
    const auto frameOf = [](int samples, int channels, std::uint64_t mask) {
        FramePtr frame{av_frame_alloc()};
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = 48000;
        frame->nb_samples = samples;
        av_channel_layout_from_mask(&frame->ch_layout, mask);
        EXPECT_EQ(frame->ch_layout.nb_channels, channels);
        EXPECT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        for (int ch = 0; ch < channels; ++ch) {
            auto* x = reinterpret_cast<float*>(frame->extended_data[ch]);
            std::fill(x, x + samples, 0.25f);
        }
        return frame;
    };
    FramePtr out{av_frame_alloc()};
    std::int64_t produced = 0;
    const auto pullAll = [&] {
        int r = 0;
        while ((r = graph->pull(out.get())) == 0) {
            EXPECT_EQ(out->format, AV_SAMPLE_FMT_FLT);
            EXPECT_EQ(out->sample_rate, kMixSampleRate);
            EXPECT_EQ(out->ch_layout.nb_channels, 1);
            produced += out->nb_samples;
            av_frame_unref(out.get());
        }
        return r;
    };
    // Frames of 1 to 60000 samples, three seconds and a bit in all.
    std::int64_t given = 0;
    for (const int size : {1, 1024, 577, 60000, 4096, 37000, 1, 20000}) {
        FramePtr frame = frameOf(size, 2, AV_CH_LAYOUT_STEREO);
        ASSERT_EQ(graph->add(0, frame.get()), 0);
        given += size;
        EXPECT_EQ(pullAll(), AVERROR(EAGAIN));
    }
    FramePtr mono = frameOf(480, 1, AV_CH_LAYOUT_MONO);
    EXPECT_LT(graph->add(0, mono.get()), 0);
    ASSERT_EQ(graph->add(0, nullptr), 0);
    EXPECT_EQ(pullAll(), AVERROR_EOF);
    EXPECT_NEAR(static_cast<double>(produced), static_cast<double>(given) / 3.0, 1.0);
}

// One input is mixed down and resampled without FFmpeg's resampler in the way; the samples
// must be those of aresample's soxr engine after its own mix down, to the bit, for planar
// and interleaved float of one, two and six channels at common rates.
TEST(MixGraph, OneInputGivesTheSamplesOfTheResamplerItself) {
    const struct {
        AVSampleFormat format;
        std::uint64_t mask;
        int rate;
    } cases[] = {
        {AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_STEREO, 44100},
        {AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_STEREO, 48000},
        {AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_5POINT1, 48000},
        {AV_SAMPLE_FMT_FLT, AV_CH_LAYOUT_5POINT1_BACK, 32000},
        {AV_SAMPLE_FMT_FLTP, AV_CH_LAYOUT_MONO, 22050},
        {AV_SAMPLE_FMT_S16, AV_CH_LAYOUT_STEREO, 44100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string{av_get_sample_fmt_name(c.format)} + " " + std::to_string(c.mask) +
                     " " + std::to_string(c.rate));
        const std::unique_ptr<MixGraph> graph = MixGraph::create({{.timeBase = {1, c.rate},
                                                                   .sampleRate = c.rate,
                                                                   .format = c.format,
                                                                   .channelMask = c.mask}},
                                                                 0);
        AVChannelLayout layout{};
        ASSERT_EQ(av_channel_layout_from_mask(&layout, c.mask), 0);
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        // As the filter chain before it asked for it: mixed down first, then resampled.
        SwrContext* down = nullptr;
        ASSERT_EQ(swr_alloc_set_opts2(&down, &mono, AV_SAMPLE_FMT_FLT, c.rate, &layout, c.format,
                                      c.rate, 0, nullptr),
                  0);
        const SwrContextPtr ownedDown{down};
        ASSERT_EQ(swr_init(down), 0);
        SwrContext* reference = nullptr;
        ASSERT_EQ(swr_alloc_set_opts2(&reference, &mono, AV_SAMPLE_FMT_FLT, kMixSampleRate, &mono,
                                      AV_SAMPLE_FMT_FLT, c.rate, 0, nullptr),
                  0);
        const SwrContextPtr owned{reference};
        ASSERT_EQ(av_opt_set(reference, "resampler", "soxr", 0), 0);
        ASSERT_EQ(av_opt_set_double(reference, "cutoff", 0.995, 0), 0);
        ASSERT_EQ(swr_init(reference), 0);

        std::vector<float> ours;
        std::vector<float> theirs;
        std::vector<float> mixed;
        std::vector<float> resampled;
        FramePtr out{av_frame_alloc()};
        const auto pullAll = [&] {
            while (graph->pull(out.get()) == 0) {
                const auto* x = reinterpret_cast<const float*>(out->data[0]);
                ours.insert(ours.end(), x, x + out->nb_samples);
                av_frame_unref(out.get());
            }
        };
        std::uint32_t noise = 12345;
        for (const int size : {1024, 1152, 1, 4000, 960, 20000}) {
            FramePtr frame{av_frame_alloc()};
            frame->format = c.format;
            frame->sample_rate = c.rate;
            frame->nb_samples = size;
            ASSERT_EQ(av_channel_layout_copy(&frame->ch_layout, &layout), 0);
            ASSERT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
            const int channels = layout.nb_channels;
            const int planes = av_sample_fmt_is_planar(c.format) != 0 ? channels : 1;
            const int perPlane = size * (channels / planes);
            for (int p = 0; p < planes; ++p) {
                for (int i = 0; i < perPlane; ++i) {
                    noise = noise * 1664525u + 1013904223u;
                    const float v = static_cast<float>(noise >> 8) / 16777216.0f - 0.5f;
                    if (c.format == AV_SAMPLE_FMT_S16) {
                        reinterpret_cast<std::int16_t*>(frame->extended_data[p])[i] =
                            static_cast<std::int16_t>(v * 60000.0f);
                    } else {
                        reinterpret_cast<float*>(frame->extended_data[p])[i] = v;
                    }
                }
            }
            mixed.resize(static_cast<std::size_t>(size));
            auto* m = reinterpret_cast<std::uint8_t*>(mixed.data());
            ASSERT_EQ(swr_convert(down, &m, size,
                                  const_cast<const std::uint8_t**>(frame->extended_data), size),
                      size);
            resampled.resize(static_cast<std::size_t>(size));
            auto* r = reinterpret_cast<std::uint8_t*>(resampled.data());
            const auto* mi = reinterpret_cast<const std::uint8_t*>(mixed.data());
            const int got = swr_convert(reference, &r, size, &mi, size);
            ASSERT_GE(got, 0);
            theirs.insert(theirs.end(), resampled.begin(), resampled.begin() + got);
            ASSERT_EQ(graph->add(0, frame.get()), 0);
            pullAll();
        }
        ASSERT_EQ(graph->add(0, nullptr), 0);
        pullAll();
        for (int got = 1; got > 0;) {
            resampled.resize(8192);
            auto* r = reinterpret_cast<std::uint8_t*>(resampled.data());
            got = swr_convert(reference, &r, 8192, nullptr, 0);
            theirs.insert(theirs.end(), resampled.begin(), resampled.begin() + std::max(got, 0));
        }
        av_channel_layout_uninit(&layout);
        ASSERT_EQ(ours.size(), theirs.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            differing += ours[i] != theirs[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << "of " << ours.size();
    }
}

TEST_F(AudioMixReaderTest, RefusesStreamsItCannotMeasure) {
    // A WAV header claiming 3 samples a second: 4 kB of data would be hours of sound.
    const fs::path slow = test::makeRawWav(dir, "slow.wav", {.sampleRate = 3, .samples = 2048});
    const auto input = MediaInput::open(slow);
    ASSERT_EQ(input->audioStreams().size(), 1U);
    AudioMixReader reader{*input, input->audioStreams()};
    EXPECT_FALSE(reader.prepare());
}

} // namespace
} // namespace sorvane::media
