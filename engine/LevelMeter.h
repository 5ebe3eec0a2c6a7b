#pragma once
// The loudness envelope of 16 kHz mono sound: the root mean square of each window of 800
// samples (0.05 s), the last window possibly shorter. Every reading of the sound, in one
// pass or in chunks that start on a whole window, sums in the same order and so gives
// the same levels to the bit. Internal to the engine; one thread at a time.

#include <cmath>
#include <cstddef>
#include <span>
#include <vector>

namespace sorvane {

class LevelMeter {
public:
    static constexpr int kWindowSamples = 800; // 0.05 s at 16 kHz

    void add(std::span<const float> samples) {
        for (const float x : samples) {
            m_sum += x * x;
            if (++m_count == kWindowSamples) {
                m_levels.push_back(std::sqrt(m_sum / static_cast<float>(kWindowSamples)));
                m_sum = 0.0f;
                m_count = 0;
            }
        }
    }
    // Ends the sound: a partial window counts over the samples it has.
    void finish() {
        if (m_count >= 1) {
            m_levels.push_back(std::sqrt(m_sum / static_cast<float>(m_count)));
            m_sum = 0.0f;
            m_count = 0;
        }
    }
    [[nodiscard]] std::vector<float>& levels() { return m_levels; }

private:
    std::vector<float> m_levels;
    float m_sum{0.0f};
    int m_count{0};
};

} // namespace sorvane
