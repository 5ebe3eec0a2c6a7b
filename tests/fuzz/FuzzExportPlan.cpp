// Fuzz target: the export planner. The bytes become a loudness envelope and detection
// settings, then pauses, keeps and a composition (as the analysis makes them), and a
// list of video packets with a time base (as a demuxer gives them); the plans for
// re-encoding and for copying must keep their promises: spans in source order, without
// overlap in the source or the output, and packet ranges inside the list.

#include "model/Detection.h"
#include "platform/media/SpanPlan.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Numbers taken from the front of the input; zeros once it is used up.
class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : m_data{data}, m_size{size} {}

    template <typename T> T take() {
        T value{};
        const std::size_t n = std::min(sizeof value, m_size);
        std::memcpy(&value, m_data, n);
        m_data += n;
        m_size -= n;
        return value;
    }
    // A number from `low` to `high`.
    double in(double low, double high) {
        return low + (high - low) * static_cast<double>(take<std::uint16_t>()) / 65535.0;
    }
    [[nodiscard]] bool empty() const { return m_size == 0; }

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

void require(bool promise) {
    if (!promise) {
        std::abort();
    }
}

// `fromZero`: no span starts before the recording (a copy may start at a key frame that
// is stamped before it, as the frames a codec needs before the first shown one are).
void checkPlan(const sorvane::media::SpanPlan& plan, bool fromZero) {
    for (std::size_t i = 0; i < plan.spans.size(); ++i) {
        const sorvane::media::Span& span = plan.spans[i];
        require((!fromZero || span.start >= 0) && span.end >= span.start);
        if (i == 0) {
            require(span.out == 0);
        } else {
            // In order and without overlap in the source; in order in the output, where
            // rounding to a coarse time base may move a span by one tick either way.
            const sorvane::media::Span& before = plan.spans[i - 1];
            require(span.start >= before.end);
            require(span.out >= before.out + before.length() - 1);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace sorvane;
    Bytes bytes{data, size};
    const double window = bytes.in(0.005, 0.2);
    const double thresholdDB = bytes.in(-80.0, 0.0);
    const double minPause = bytes.in(0.05, 5.0);
    const double padding = bytes.in(0.0, 1.0);
    const std::size_t count = bytes.take<std::uint16_t>() % 4096;
    std::vector<float> levels;
    levels.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        levels.push_back(static_cast<float>(bytes.take<std::uint8_t>()) / 255.0f);
    }
    const double duration = static_cast<double>(count) * window + bytes.in(-1.0, 1.0);

    const std::vector<Segment> silences =
        detectSilences(levels, window, thresholdDB, minPause, duration);
    const std::vector<Segment> keeps = keepSegments(silences, duration, padding, kMinKeep);
    for (std::size_t i = 0; i < keeps.size(); ++i) {
        require(keeps[i].end > keeps[i].start);
        require(i == 0 || keeps[i].start >= keeps[i - 1].end);
    }

    const media::Composition composition = media::Composition::fromKeeps(keeps);
    if (composition.empty() || !composition.inSourceOrder()) {
        return 0; // the engine refuses these before planning
    }
    checkPlan(media::planFromComposition(composition), true);

    const AVRational timeBase{1, 1 + bytes.take<std::uint16_t>() % 90000};
    std::vector<media::VideoPacket> packets;
    std::int64_t dts = bytes.take<std::int8_t>();
    while (!bytes.empty() && packets.size() < 20000) {
        const auto step = bytes.take<std::uint8_t>();
        const auto reorder = bytes.take<std::int8_t>();
        dts += step;
        packets.push_back({.pts = dts + reorder,
                           .dts = dts,
                           .duration = step,
                           .key = (step & 0x07) == 0 || packets.empty()});
    }
    const media::PassthroughPlan copy = media::snapToKeyFrames(composition, packets, timeBase);
    checkPlan(copy.plan, false);
    if (!packets.empty()) {
        require(copy.packets.size() == copy.plan.spans.size());
        for (const media::PacketRange& range : copy.packets) {
            require(range.first <= range.last && range.last <= packets.size());
        }
    }
    return 0;
}
