// The level reader's measuring loop on buffers of known samples: windows of 800 samples
// carried across buffers, the partial last window, progress, the levels handed on, cancel
// and failures.

#include "engine/TambleEngine.h"
#include "engine/TambleError.h"
#include "model/Localization.h"
#include "platform/media/AudioMixReader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace sorvane {

// Lets the tests run the measuring loop directly on a source of their own, so no recording has to
// be opened. It stands outside the unnamed namespace below, which gives it external linkage: a
// declaration of this name elsewhere in sorvane means this same type.
struct TambleEngineTestAccess {
    static std::vector<float> measure(TambleEngine& engine, media::SampleSource& source,
                                      double duration, const TambleEngine::Progress& onProgress,
                                      const TambleEngine::LevelsArrived& onLevels = {}) {
        return engine.measureLevels(source, duration, onProgress, onLevels);
    }
};

namespace {

using ::testing::ElementsAre;
using ::testing::FloatNear;

// Hands out the buffers it was given, one per call, then reports how reading ended.
class FakeSource : public media::SampleSource {
public:
    explicit FakeSource(std::vector<std::vector<float>> buffers, bool fails = false,
                        std::string error = {})
        : m_buffers{std::move(buffers)}, m_fails{fails}, m_error{std::move(error)} {}

    // Ends with nullopt both after a cancel and after the last buffer; failed() tells a broken
    // reading from a finished one. An empty buffer is returned as an empty span, which is not an
    // end. The span points into m_buffers, which is not changed after construction, so it stays
    // valid as long as the source lives.
    std::optional<std::span<const float>> nextBuffer() override {
        if (m_cancelled || m_next == m_buffers.size()) {
            return std::nullopt;
        }
        // Runs after the check for a cancelled source, so the buffer with this index is still
        // handed out whatever the hook does.
        if (beforeBuffer) {
            beforeBuffer(m_next);
        }
        return std::span<const float>{m_buffers[m_next++]};
    }
    // Turns true only after the last buffer has been handed out, so a failing source delivers all
    // its samples first. A source cancelled before that does not count as failed.
    bool failed() const override { return m_fails && m_next == m_buffers.size(); }
    // Holds a value even when nothing failed, so it means something only together with failed().
    std::optional<media::MediaError> error() const override { return media::MediaError{m_error}; }
    void cancelReading() override { m_cancelled = true; }

    [[nodiscard]] bool cancelled() const { return m_cancelled; }
    std::function<void(std::size_t)> beforeBuffer;

private:
    std::vector<std::vector<float>> m_buffers;
    std::size_t m_next{0};
    bool m_fails;
    std::string m_error;
    bool m_cancelled{false};
};

std::vector<float> constant(std::size_t count, float value) {
    return std::vector<float>(count, value);
}

// The last buffer takes the remainder: 48100 samples in buffers of 1000 give 48 full ones and one
// of 100. A total of 0 gives no buffers; bufferSize must be above 0 or the loop would not advance.
std::vector<std::vector<float>> split(std::size_t total, std::size_t bufferSize, float value) {
    std::vector<std::vector<float>> buffers;
    for (std::size_t done = 0; done < total; done += bufferSize) {
        buffers.push_back(constant(std::min(bufferSize, total - done), value));
    }
    return buffers;
}

TEST(LevelReader, WindowsRunAcrossBuffersAndEndWithAPartialOne) {
    const struct {
        const char* name;
        std::vector<std::vector<float>> buffers;
        std::size_t levels;
    } cases[] = {
        {.name = "one second in one buffer", .buffers = {constant(16000, 0.5f)}, .levels = 20},
        {.name = "16160 samples", .buffers = {constant(16160, 0.5f)}, .levels = 21},
        {.name = "windows split across buffers",
         .buffers = {constant(5000, 0.5f), constant(333, 0.5f), constant(10827, 0.5f)},
         .levels = 21},
        {.name = "one sample", .buffers = {constant(1, 0.5f)}, .levels = 1},
        {.name = "empty buffers are passed over",
         .buffers = {{}, constant(800, 0.5f), {}, constant(800, 0.5f)},
         .levels = 2},
        {.name = "no samples at all", .buffers = {}, .levels = 0},
        {.name = "three seconds and a bit in small buffers",
         .buffers = split(48100, 1000, 0.5f),
         .levels = 61},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TambleEngine engine;
        FakeSource source{c.buffers};
        // The levels are handed on as they are measured: in order, each once, in batches
        // of about a second but the last, and the last one once the sound has ended.
        std::vector<float> arrived;
        std::vector<std::size_t> batches;
        const auto levels = TambleEngineTestAccess::measure(
            engine, source, 1.0, {}, [&](const TambleEngine::MeasuredLevels& batch) {
                // The index of a batch's first level must equal the number already received, which
                // rules out gaps and repeats.
                EXPECT_EQ(batch.first, arrived.size());
                // Follows from the duration passed in, 1.0 s of 16000 samples in windows of 800,
                // and stays 20 even where the buffers hold three seconds.
                EXPECT_EQ(batch.expected, 20U);
                arrived.insert(arrived.end(), batch.levels.begin(), batch.levels.end());
                batches.push_back(batch.levels.size());
            });
        ASSERT_EQ(levels.size(), c.levels);
        for (const float level : levels) {
            EXPECT_FLOAT_EQ(level, 0.5f); // the partial window is divided by its own count
        }
        EXPECT_EQ(arrived, levels);
        // The last batch is recognised by its address, so the lambda has to take its element by
        // reference; a copy would never match.
        EXPECT_TRUE(std::all_of(batches.begin(), batches.end(), [&](const std::size_t& n) {
            return n >= 20 || &n == &batches.back();
        }));
        // Keeps levels from trickling out in needless batches: 61 levels may come in at most 4.
        EXPECT_LE(batches.size(), levels.size() / 20 + 1);
    }
}

TEST(LevelReader, MeasuresRootMeanSquare) {
    // Two windows of 800 samples. Each spans 0.05 s, exactly 22 periods of 440 Hz, so both measure
    // 1/√2 of the amplitude with no error from a broken period.
    std::vector<float> sine(1600);
    for (std::size_t i = 0; i < sine.size(); ++i) {
        sine[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * 440.0 * i / 16000.0));
    }
    // A silent window, then one whose halves differ in sign and size. Its root mean square is
    // √0.3125, about 0.559, while a plain mean would give -0.25 and a mean of absolute values 0.5,
    // so neither could pass for it.
    std::vector<float> mixed = constant(800, 0.0f);
    mixed.insert(mixed.end(), 400, 0.25f);
    mixed.insert(mixed.end(), 400, -0.75f);

    TambleEngine engine;
    FakeSource sineSource{{sine}};
    EXPECT_THAT(TambleEngineTestAccess::measure(engine, sineSource, 0.1, {}),
                ElementsAre(FloatNear(0.7071f, 1e-3f), FloatNear(0.7071f, 1e-3f)));
    FakeSource mixedSource{{mixed}};
    EXPECT_THAT(TambleEngineTestAccess::measure(engine, mixedSource, 0.1, {}),
                ElementsAre(0.0f, FloatNear(std::sqrt((0.0625f + 0.5625f) / 2.0f), 1e-6f)));
}

// The expected values are the windows finished before a buffer arrives, divided by the 200 windows
// in 10 s. With buffers of 1500, the 23rd arrives after 33000 samples, or 41 whole windows, hence
// 0.205. The end of the sound is not reported by itself: 1.0 appears only where one more buffer
// follows window 200.
TEST(LevelReader, ReportsProgressOnWholeSecondsOfWindows) {
    const struct {
        const char* name;
        std::size_t bufferSize;
        std::size_t totalSamples;
        std::vector<double> expected;
    } cases[] = {
        {.name = "one window per buffer",
         .bufferSize = 800,
         .totalSamples = 160000,
         .expected = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}},
        {.name = "half windows repeat each value",
         .bufferSize = 400,
         .totalSamples = 40 * 800,
         .expected = {0.0, 0.0, 0.1, 0.1}},
        // Buffers of the resampler's own sizes rarely end on a whole second: each second
        // is still reported, by the first buffer past it.
        {.name = "buffers stepping over whole seconds",
         .bufferSize = 1500,
         .totalSamples = 160000,
         .expected = {0.0, 0.1, 0.205, 0.3, 0.4, 0.505, 0.6, 0.7, 0.805, 0.9}},
        {.name = "a buffer after the last window reports 1",
         .bufferSize = 16000,
         .totalSamples = 176000,
         .expected = {0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TambleEngine engine;
        FakeSource source{split(c.totalSamples, c.bufferSize, 0.1f)};
        std::vector<double> reported;
        (void)TambleEngineTestAccess::measure(engine, source, 10.0,
                                              [&](double f) { reported.push_back(f); });
        // Has to stop the test on a mismatch, since the loop below indexes both lists by the
        // length of one.
        ASSERT_EQ(reported.size(), c.expected.size());
        for (std::size_t i = 0; i < reported.size(); ++i) {
            EXPECT_NEAR(reported[i], c.expected[i], 1e-12);
        }
    }
}

TEST(LevelReader, ACancelStopsReadingBeforeTheNextBuffer) {
    {
        TambleEngine engine;
        engine.cancel(); // already requested when the first buffer arrives
        FakeSource source{{constant(800, 0.5f)}};
        bool progressed = false;
        // Caught by hand rather than with EXPECT_THROW so that the kind of the error can be
        // checked too.
        try {
            (void)TambleEngineTestAccess::measure(engine, source, 1.0,
                                                  [&](double) { progressed = true; });
            FAIL() << "no cancel";
        } catch (const TambleError& e) {
            EXPECT_EQ(e.kind(), TambleError::Kind::cancelled);
        }
        // Without a cancel the first buffer would report 0.0, so the request must be noticed
        // before progress is.
        EXPECT_FALSE(progressed);
        EXPECT_TRUE(source.cancelled());
    }
    {
        TambleEngine engine;
        FakeSource source{split(8000, 800, 0.5f)};
        // Called from inside nextBuffer on the fourth of ten buffers, so the request comes while
        // the loop is waiting for a buffer that it will still receive.
        source.beforeBuffer = [&](std::size_t index) {
            if (index == 3) {
                engine.cancel(); // from "another thread" while reading
            }
        };
        EXPECT_THROW((void)TambleEngineTestAccess::measure(engine, source, 1.0, {}), TambleError);
        EXPECT_TRUE(source.cancelled());
    }
}

// The source delivers two full windows before it fails. The loop must throw rather than return
// those two levels, as a caller could not tell them from a complete measurement.
TEST(LevelReader, AFailedReadingGivesNoLevels) {
    const struct {
        std::string error;
        std::string detail;
    } cases[] = {
        {.error = "Invalid data found when processing input",
         .detail = "Invalid data found when processing input"},
        {.error = "", .detail = l10n::text("diag.audioRead")},
    };
    for (const auto& c : cases) {
        TambleEngine engine;
        FakeSource source{{constant(1600, 0.5f)}, true, c.error};
        try {
            (void)TambleEngineTestAccess::measure(engine, source, 1.0, {});
            FAIL() << "no failure";
        } catch (const TambleError& e) {
            EXPECT_EQ(e, TambleError::unreadable(c.detail));
        }
    }
}

} // namespace
} // namespace sorvane
