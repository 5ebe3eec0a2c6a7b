// Encoding the sound in chunks on several threads: which packets each chunk gives, the
// packet stream against one encoder's, and whole saves against single-encoder saves of
// the same keeps (length, priming, seams, levels), cancel and failure.

#include "platform/media/ChunkedEncoder.h"
#include "platform/media/EncodeChunks.h"
#include "platform/media/ExportSession.h"
#include "platform/media/MediaError.h"
#include "platform/media/MediaInput.h"
#include "support/MediaFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace sorvane::media {
namespace {

namespace fs = std::filesystem;
using test::FixtureDir;

TEST(EncodeChunks, EachPacketBelongsToExactlyOneChunk) {
    // Chunks of 5 frames with a pre-roll of 3: every timestamp a single encoder gives (from
    // -padding on) is kept by exactly one chunk, and each chunk is fed what it keeps.
    constexpr int kFrame = 1024;
    constexpr int kPadding = 1024;
    std::vector<EncodeChunk> chunks{firstChunk(5)};
    for (int i = 0; i < 4; ++i) {
        chunks.push_back(chunkAfter(chunks.back(), 5, 3));
    }
    chunks.back().end.reset();
    EXPECT_EQ(chunks[1].first, 5);
    EXPECT_EQ(chunks[1].feedFrom, 2);
    EXPECT_EQ(framesToFeed(chunks[1], 2), 10); // frames 2 .. 11
    for (std::int64_t pts = -kPadding; pts < 40 * kFrame; pts += kFrame) {
        const auto owners = std::count_if(chunks.begin(), chunks.end(), [&](const EncodeChunk& c) {
            return c.keeps(pts, kFrame, kPadding);
        });
        EXPECT_EQ(owners, 1) << "packet at " << pts;
    }
}

TEST(EncodeChunks, ShortOutputsAndSingleCoresUseOneEncoder) {
    const struct {
        const char* name;
        EncodeChunking chunking;
        double seconds;
        unsigned cores;
        unsigned expected;
    } cases[] = {
        {.name = "long output, many cores",
         .chunking = {},
         .seconds = 3600,
         .cores = 4,
         .expected = 4},
        {.name = "capped by default",
         .chunking = {},
         .seconds = 3600,
         .cores = 64,
         .expected = kDefaultMaximumThreads},
        {.name = "asked for more",
         .chunking = {.threads = 12},
         .seconds = 3600,
         .cores = 64,
         .expected = 12},
        {.name = "under a minute", .chunking = {}, .seconds = 59, .cores = 16, .expected = 1},
        {.name = "one core", .chunking = {}, .seconds = 3600, .cores = 1, .expected = 1},
        {.name = "one thread asked",
         .chunking = {.threads = 1},
         .seconds = 3600,
         .cores = 16,
         .expected = 1},
        {.name = "no length", .chunking = {}, .seconds = std::nan(""), .cores = 16, .expected = 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encodeThreads(c.chunking, c.seconds, c.cores), c.expected) << c.name;
    }
}

TEST(EncodeChunks, ChunksFitTheMemoryBudget) {
    constexpr std::int64_t kStereoFrame = 1024 * 2 * 4;
    // 8 threads + 1 chunks of (frames + 10) stereo frames within 6 MB.
    const int frames = chunkFramesFor({}, 8, kStereoFrame, 6 << 20);
    EXPECT_LE(9 * (frames + 10) * kStereoFrame, 6 << 20);
    EXPECT_GT(frames, 32);
    // Never below a useful length, whatever the channels; as asked when asked.
    EXPECT_EQ(chunkFramesFor({}, 8, kStereoFrame * 32, 6 << 20), 32);
    EXPECT_EQ(chunkFramesFor({.chunkFrames = 7}, 8, kStereoFrame, 6 << 20), 7);
}

// --- the packet stream ---------------------------------------------------------------

struct Stream {
    std::vector<std::int64_t> pts;
    std::vector<std::int64_t> durations;
    std::size_t bytes{0};
};

SoundFormat stereo(int rate) {
    SoundFormat format{.format = AV_SAMPLE_FMT_FLTP, .sampleRate = rate, .layout = {}};
    av_channel_layout_default(&format.layout, 2);
    return format;
}

std::unique_ptr<Encoder> openAac(const SoundFormat& format) {
    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    return Encoder::open(aac, [&](AVCodecContext& c) {
        c.sample_fmt = format.format;
        c.sample_rate = format.sampleRate;
        c.ch_layout = format.layout;
        c.bit_rate = 128000;
        c.time_base = {1, format.sampleRate};
    });
}

// `frames` frames of a gliding tone (the last one `lastSamples` long) into `add`.
template <typename Add>
void feedTone(int frames, int lastSamples, const SoundFormat& format, Add&& add) {
    FramePtr frame{av_frame_alloc()};
    for (int f = 0; f < frames; ++f) {
        const int n = f + 1 == frames ? lastSamples : 1024;
        av_frame_unref(frame.get());
        frame->format = format.format;
        frame->sample_rate = format.sampleRate;
        frame->ch_layout = format.layout;
        frame->nb_samples = n;
        ASSERT_GE(av_frame_get_buffer(frame.get(), 0), 0);
        for (int c = 0; c < 2; ++c) {
            auto* row = reinterpret_cast<float*>(frame->extended_data[c]);
            for (int i = 0; i < n; ++i) {
                const double t = (f * 1024.0 + i) / format.sampleRate;
                row[i] =
                    static_cast<float>(0.4 * std::sin(2 * M_PI * (300 + 200 * t + 50 * c) * t));
            }
        }
        frame->pts = std::int64_t{f} * 1024;
        add(*frame);
    }
}

TEST(ChunkedEncoder, GivesThePacketsOfOneEncoderInOrder) {
    const SoundFormat format = stereo(44100);
    const auto collect = [](Stream& s) {
        return [&s](AVPacket& p) {
            s.pts.push_back(p.pts);
            s.durations.push_back(p.duration);
            s.bytes += static_cast<std::size_t>(p.size);
        };
    };
    Stream single;
    {
        const auto encoder = openAac(format);
        feedTone(203, 300, format, [&](const AVFrame& f) { encoder->encode(&f, collect(single)); });
        encoder->encode(nullptr, collect(single));
    }
    // Chunk lengths around the pre-roll and the end: each join must give the same stream.
    for (const int chunkFrames : {1, 3, 16, 202, 203, 400}) {
        SCOPED_TRACE(chunkFrames);
        Stream chunked;
        const std::unique_ptr<Encoder> probe = openAac(format);
        ChunkedEncoder encoder{[&] { return openAac(format); },
                               format,
                               probe->context()->frame_size,
                               probe->context()->initial_padding,
                               {.prerollFrames = 4},
                               3,
                               chunkFrames};
        feedTone(203, 300, format, [&](const AVFrame& f) { encoder.add(f, collect(chunked)); });
        encoder.finish(collect(chunked));
        EXPECT_EQ(chunked.pts, single.pts);
        EXPECT_EQ(chunked.durations, single.durations);
        // The bits differ a little (rate control starts afresh in every chunk), the size
        // hardly, once chunks are much longer than their pre-roll.
        if (chunkFrames >= 16) {
            EXPECT_NEAR(static_cast<double>(chunked.bytes), static_cast<double>(single.bytes),
                        0.05 * static_cast<double>(single.bytes));
        }
    }
}

TEST(ChunkedEncoder, AChunkThatFailsFailsTheEncodeAfterTheChunksBeforeIt) {
    const SoundFormat format = stereo(48000);
    std::atomic<int> opened{0};
    std::vector<std::int64_t> written;
    bool failed = false;
    try {
        ChunkedEncoder encoder{[&]() -> std::unique_ptr<Encoder> {
                                   if (opened.fetch_add(1) == 4) {
                                       throw MediaError{"no encoder"};
                                   }
                                   return openAac(format);
                               },
                               format,
                               1024,
                               1024,
                               {.prerollFrames = 2},
                               2,
                               8};
        const auto sink = [&](AVPacket& p) { written.push_back(p.pts); };
        feedTone(100, 1024, format, [&](const AVFrame& f) { encoder.add(f, sink); });
        encoder.finish(sink);
    } catch (const MediaError& e) {
        failed = true;
        EXPECT_STREQ(e.what(), "no encoder");
    }
    EXPECT_TRUE(failed);
    // The first four chunks at most, in order, and never a packet after the gap.
    ASSERT_LE(written.size(), 4U * 8U);
    for (std::size_t i = 0; i < written.size(); ++i) {
        EXPECT_EQ(written[i], static_cast<std::int64_t>(i) * 1024 - 1024);
    }
}

// --- whole saves ---------------------------------------------------------------------

struct Saved {
    ExportStatus status{ExportStatus::waiting};
    fs::path file;
};

// With `cancelAt`, cancels once the export has come that far.
Saved save(const fs::path& input, const fs::path& output, const std::vector<Segment>& keeps,
           const EncodeChunking& chunking, std::optional<double> cancelAt = std::nullopt,
           ExportPreset preset = ExportPreset::appleM4A) {
    auto session = makeExportSession({
        .input = MediaInput::open(input),
        .output = output,
        .fileType =
            preset == ExportPreset::appleM4A ? OutputFileType::appleM4A : OutputFileType::mpeg4,
        .preset = preset,
        .composition = Composition::fromKeeps(keeps),
        .optimizeForNetworkUse = true,
        .audioChunking = chunking,
    });
    EXPECT_TRUE(session);
    if (!session) {
        return {};
    }
    session->start();
    if (cancelAt) {
        while (session->progress() < *cancelAt && !session->waitFor(std::chrono::milliseconds{2})) {
        }
        session->cancel();
    }
    // Generous: a hang fails here instead of stalling the suite.
    EXPECT_TRUE(session->waitFor(std::chrono::minutes{2}));
    return {.status = session->status(), .file = output};
}

// The decoded sound, channels interleaved, at the file's rate, edit lists applied.
std::vector<float> decode(const fs::path& file) {
    const test::ToolResult r = test::runTool(
        {"ffmpeg", "-v", "error", "-nostdin", "-i", "file:" + file.string(), "-f", "f32le", "-"});
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<float> samples(r.output.size() / sizeof(float));
    std::memcpy(samples.data(), r.output.data(), samples.size() * sizeof(float));
    return samples;
}

double levelDb(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(s[i]) * s[i];
    }
    return 10.0 *
           std::log10(sum / static_cast<double>(std::max<std::size_t>(to - from, 1)) + 1e-12);
}

class ChunkedSave : public ::testing::Test {
protected:
    FixtureDir m_dir;
};

TEST_F(ChunkedSave, MatchesTheSingleEncoderOnToneAndSpeech) {
    using test::Piece;
    const fs::path steady = test::makeSound(
        m_dir, "steady.wav",
        {.pieces = {{.kind = Piece::tone, .seconds = 6.0, .frequency = 440, .amplitude = 0.5}}});
    const fs::path speech = test::makeSound(
        m_dir, "speech.m4a",
        {.pieces = {test::speech("Welcome back. Today we talk about the pauses in a lecture."),
                    test::silence(0.8),
                    test::speech("When you record a talk you stop to think, and breathe."),
                    test::silence(1.1), test::speech("Those moments add up over an hour.")},
         .sampleRate = 48000},
        {"-ac", "2", "-c:a", "aac", "-b:a", "96k"});
    // The sound of a re-encoded picture is encoded the same way, beside the picture.
    const fs::path video = test::makeVideo(
        m_dir, "talk.mp4",
        {.seconds = 8.0,
         .audioTracks = {{.pieces = {test::speech("A picture with a voice beside it, cut twice.")},
                          .sampleRate = 48000}}});
    const struct {
        const char* name;
        fs::path input;
        int channels;
        int rate;
        std::vector<Segment> keeps;
        std::optional<double> cutAt; // output seconds of the one cut of a tone
        bool tone;
        bool whole{false}; // the whole input kept: compared with the input itself
        ExportPreset preset{ExportPreset::appleM4A};
    } cases[] = {
        {.name = "tone, whole",
         .input = steady,
         .channels = 1,
         .rate = 44100,
         .keeps = {{0.0, 6.0}},
         .cutAt = std::nullopt,
         .tone = true},
        // Cut where the two sides are at opposite peaks of the wave.
        {.name = "tone, cut",
         .input = steady,
         .channels = 1,
         .rate = 44100,
         .keeps = {{0.2, 601.0 / 600.0}, {899.0 / 600.0, 5.5}},
         .cutAt = 481.0 / 600.0,
         .tone = true},
        {.name = "speech, whole",
         .input = speech,
         .channels = 2,
         .rate = 48000,
         .keeps = {{0.0, 10.0}},
         .cutAt = std::nullopt,
         .tone = false,
         .whole = true},
        {.name = "speech, cut",
         .input = speech,
         .channels = 2,
         .rate = 48000,
         .keeps = {{0.0, 3.1}, {3.6, 6.4}, {7.0, 10.0}},
         .cutAt = std::nullopt,
         .tone = false},
        {.name = "speech beside a picture, cut",
         .input = video,
         .channels = 1,
         .rate = 48000,
         .keeps = {{0.2, 1.5}, {1.9, 6.0}},
         .cutAt = std::nullopt,
         .tone = false,
         .preset = ExportPreset::highestQuality},
    };
    // Chunks of 12 frames (about a quarter second): a join every 12 frames.
    constexpr std::size_t kChunk = 12;
    const EncodeChunking chunked{.threads = 3, .chunkFrames = kChunk, .minimumSeconds = 0.0};
    const EncodeChunking single{.threads = 1};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Saved one =
            save(c.input, m_dir.file("single.mp4"), c.keeps, single, std::nullopt, c.preset);
        const Saved many =
            save(c.input, m_dir.file("chunked.mp4"), c.keeps, chunked, std::nullopt, c.preset);
        ASSERT_EQ(one.status, ExportStatus::completed);
        ASSERT_EQ(many.status, ExportStatus::completed);

        // The same stream layout: packets, timing, priming and edit list.
        const std::vector<std::string> layout{
            "-show_entries",
            "stream=codec_name,sample_rate,channels,start_pts,duration_ts,nb_frames:format="
            "duration",
            "-of", "default=nw=1"};
        EXPECT_EQ(test::ffprobe(many.file, layout), test::ffprobe(one.file, layout));

        const std::vector<float> a = decode(one.file);
        const std::vector<float> b = decode(many.file);
        ASSERT_EQ(b.size(), a.size());
        ASSERT_GT(a.size(), 0U);
        const auto channels = static_cast<std::size_t>(c.channels);
        const std::size_t frames = a.size() / channels;
        const auto block = static_cast<std::size_t>(c.rate / 20) * channels;

        if (c.tone) {
            // FFmpeg's AAC encoder now and then codes a 50 ms stretch of a pure tone 1-2 dB
            // too loud, wherever its rate control happens to be (the single encoder does
            // it too, elsewhere): so the tone is held to its own level, which the encoder
            // otherwise keeps within a few tenths of a dB, and which a lost, doubled or
            // shifted frame at a join (23 ms of a block) would move by 1.5 dB or more.
            const double level = 20.0 * std::log10(0.5 / std::sqrt(2.0));
            int off = 0;
            for (std::size_t at = 0; at + block <= a.size(); at += block) {
                const double seconds = static_cast<double>(at / channels) / c.rate;
                if (c.cutAt && std::abs(seconds + 0.025 - *c.cutAt) < 0.06) {
                    continue; // the fade of the cut
                }
                off += std::abs(levelDb(b, at, at + block) - level) > 0.5 ? 1 : 0;
            }
            EXPECT_LE(off, 1);
            // No click at a join: the steps of the tone stay those of a tone (at half
            // scale, 440 Hz moves by at most 0.031 a sample; a click would jump by far
            // more).
            float largestStep = 0.0f;
            for (std::size_t i = 1; i < frames; ++i) {
                largestStep = std::max(largestStep, std::abs(b[i] - b[i - 1]));
            }
            EXPECT_LT(largestStep, 0.1f);
            continue;
        }

        // Speech: levels per 50 ms as the single encoder's, within what two encodings of
        // the same sound at 64 kbit/s a channel differ by (a few tenths of a dB where
        // there is sound; a lost or doubled frame moves a block by 1.5 dB or more).
        double worst = 0.0;
        for (std::size_t at = 0; at + block <= a.size(); at += block) {
            const double la = levelDb(a, at, at + block);
            if (la > -40.0) {
                worst = std::max(worst, std::abs(levelDb(b, at, at + block) - la));
            }
        }
        EXPECT_LT(worst, 0.5);
        if (!c.whole) {
            continue;
        }
        // Around every join the chunked output stays as close to the recording as coding
        // allows: its error against the decoded input, in the frames on both sides of a
        // join's overlap, within twice the single encoder's error there (two encodings'
        // errors are alike in size, not in detail), or 26 dB below the sound there (AAC at
        // 64 kbit/s a channel codes speech 25-40 dB below the signal), or under -70 dBFS.
        // A join that breaks the transform's overlap, or loses or doubles a frame, leaves
        // an error of the order of the sound itself.
        const std::vector<float> source = decode(c.input);
        ASSERT_GE(source.size(), a.size() - 2048 * channels);
        const auto error = [&](const std::vector<float>& coded, std::size_t from, std::size_t to) {
            double sum = 0.0;
            for (std::size_t i = from; i < to; ++i) {
                sum += (static_cast<double>(coded[i]) - source[i]) * (coded[i] - source[i]);
            }
            return std::sqrt(sum / static_cast<double>(to - from));
        };
        const std::size_t usable = std::min(source.size(), a.size()) / channels;
        int joins = 0;
        for (std::size_t join = kChunk * 1024 - 1024; join + 2048 < usable; join += kChunk * 1024) {
            const std::size_t from = (join - 1024) * channels;
            const std::size_t to = (join + 2048) * channels;
            const double ours = error(b, from, to);
            const double theirs = error(a, from, to);

            const double level = std::pow(10.0, levelDb(source, from, to) / 20.0);
            EXPECT_LT(ours, std::max(2.0 * theirs, 0.05 * level) + 3e-4)
                << "join at frame " << join / 1024;
            ++joins;
        }
        EXPECT_GT(joins, 20);
        fs::remove(one.file);
        fs::remove(many.file);
    }
}

TEST_F(ChunkedSave, CancelStopsEveryChunkAndLeavesNoFile) {
    const fs::path input = test::makeWithFfmpeg(
        m_dir, "long.wav",
        {"-f", "lavfi", "-i", "sine=frequency=330:duration=90:sample_rate=44100"});
    const EncodeChunking chunked{.threads = 4, .chunkFrames = 16, .minimumSeconds = 0.0};
    const fs::path out = m_dir.file("cancelled.m4a");
    const Saved cancelled = save(input, out, {{0.0, 90.0}}, chunked, 0.3);
    EXPECT_EQ(cancelled.status, ExportStatus::cancelled);
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(test::folderNames(m_dir.path()), std::vector<std::string>{"long.wav"});
}

} // namespace
} // namespace sorvane::media
