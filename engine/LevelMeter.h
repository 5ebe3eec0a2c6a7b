#pragma once
// The loudness envelope of 16 kHz mono sound: the root mean square of each window of 800
// samples (0.05 s), the last window possibly shorter. Every reading of the sound, in one
// pass or in chunks that start on a whole window, sums in the same order (whatever its
// buffers) and so gives the same levels to the bit. Internal to the engine; one thread at a time.

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

namespace sorvane {

class LevelMeter {
public:
    static constexpr int kWindowSamples = 800; // 0.05 s at 16 kHz

    void add(std::span<const float> samples) {
        const float* next = samples.data();
        std::size_t left = samples.size();
        while (left > 0) {
            const std::size_t take =
                std::min(left, static_cast<std::size_t>(kWindowSamples - m_count));
            accumulate(next, take);
            next += take;
            left -= take;
            if (m_count == kWindowSamples) {
                m_levels.push_back(std::sqrt(sum() / static_cast<float>(kWindowSamples)));
                clear();
            }
        }
    }
    // Ends the sound: a partial window counts over the samples it has.
    void finish() {
        if (m_count >= 1) {
            m_levels.push_back(std::sqrt(sum() / static_cast<float>(m_count)));
            clear();
        }
    }
    [[nodiscard]] std::vector<float>& levels() { return m_levels; }

private:
    // A window's squares are summed in kLanes running sums, sample i of the window into
    // sum i % kLanes: the same sums in the same order however the sound is split into
    // buffers, and a loop the compiler turns into vector instructions.
    static constexpr int kLanes = 8;
    static_assert(kLanes == 8, "sum() adds eight lanes");
    using Lanes = float __attribute__((vector_size(kLanes * sizeof(float))));

    void accumulate(const float* x, std::size_t count) {
        float lanes[kLanes];
        std::memcpy(lanes, &m_lanes, sizeof lanes);
        std::size_t i = 0;
        for (; i < count && m_count % kLanes != 0; ++i, ++m_count) {
            lanes[m_count % kLanes] += x[i] * x[i];
        }
        Lanes body;
        std::memcpy(&body, lanes, sizeof body);
        for (; i + kLanes <= count; i += kLanes, m_count += kLanes) {
            Lanes v;
            std::memcpy(&v, x + i, sizeof v);
            body += v * v;
        }
        std::memcpy(lanes, &body, sizeof lanes);
        for (; i < count; ++i, ++m_count) {
            lanes[m_count % kLanes] += x[i] * x[i];
        }
        std::memcpy(&m_lanes, lanes, sizeof lanes);
    }
    [[nodiscard]] float sum() const {
        float l[kLanes];
        std::memcpy(l, &m_lanes, sizeof l);
        return ((l[0] + l[1]) + (l[2] + l[3])) + ((l[4] + l[5]) + (l[6] + l[7]));
    }
    void clear() {
        m_lanes = Lanes{};
        m_count = 0;
    }

    Lanes m_lanes{};
    std::vector<float> m_levels;
    int m_count{0};
};

} // namespace sorvane
