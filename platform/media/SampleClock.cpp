#include "platform/media/SampleClock.h"

#include <algorithm>

namespace sorvane::media {

namespace {

// `stamp - at`, or no value when a damaged stamp makes that overflow.
std::optional<std::int64_t> difference(std::int64_t stamp, std::int64_t at) {
    std::int64_t d = 0;
    if (__builtin_sub_overflow(stamp, at, &d)) {
        return std::nullopt;
    }
    return d;
}

std::int64_t magnitude(std::int64_t value) {
    return value == INT64_MIN ? INT64_MAX : std::abs(value);
}

} // namespace

SampleClock SampleClock::forStream(int tickNum, int tickDen, int sampleRate,
                                   std::optional<std::int64_t> declaredStart) {
    const std::int64_t rate = std::max(sampleRate, 1);
    std::int64_t tick = 1;
    if (tickNum > 0 && tickDen > 0) {
        tick = std::max<std::int64_t>((std::int64_t{tickNum} * rate + tickDen - 1) / tickDen, 1);
    }
    return SampleClock{2 * tick + rate / 500, rate, declaredStart};
}

void SampleClock::offer(std::optional<std::int64_t> stamp, std::int64_t count) {
    m_runs.push_back({.stamp = stamp, .count = std::max<std::int64_t>(count, 0)});
}

std::optional<std::int64_t> SampleClock::start() const {
    const std::optional<std::int64_t> stamp = m_runs.front().stamp;
    if (!stamp || !m_declaredStart) {
        return stamp.value_or(m_declaredStart.value_or(0));
    }
    const std::optional<std::int64_t> off = difference(*stamp, *m_declaredStart);
    if (off && magnitude(*off) <= m_tolerance) {
        return stamp;
    }
    // The first stamp disagrees with the container: it holds if the runs after it keep to it.
    std::int64_t at = *stamp;
    std::int64_t seen = 0;
    std::int64_t longest = 0;
    std::int64_t largest = 0;
    for (const Run& run : m_runs) {
        if (run.stamp) {
            const std::optional<std::int64_t> d = difference(*run.stamp, at);
            largest = std::max(largest, d ? magnitude(*d) : INT64_MAX);
        }
        longest = std::max(longest, run.count);
        at += run.count;
        seen += run.count;
        if (seen >= m_persistence) {
            break;
        }
    }
    if (seen < m_persistence && !m_finished) {
        return std::nullopt;
    }
    return largest <= std::max(2 * m_tolerance, longest) ? *stamp : *m_declaredStart;
}

std::optional<std::int64_t> SampleClock::persistentShift() const {
    const std::optional<std::int64_t> first = difference(*m_runs.front().stamp, m_expected);
    if (!first || magnitude(*first) <= m_tolerance) {
        return 0;
    }
    const bool late = *first > 0;
    std::int64_t shift = *first; // the smallest disagreement
    std::int64_t largest = magnitude(*first);
    std::int64_t longest = 0;
    std::int64_t at = m_expected;
    std::int64_t seen = 0;
    for (const Run& run : m_runs) {
        if (run.stamp) {
            const std::optional<std::int64_t> d = difference(*run.stamp, at);
            if (!d || magnitude(*d) <= m_tolerance || (*d > 0) != late) {
                return 0; // it came back, or turned: jitter, not a gap
            }
            shift = magnitude(*d) < magnitude(shift) ? *d : shift;
            largest = std::max(largest, magnitude(*d));
        }
        longest = std::max(longest, run.count);
        at += run.count;
        seen += run.count;
        if (seen >= m_persistence) {
            break;
        }
    }
    if (seen < m_persistence) {
        if (!m_finished) {
            return std::nullopt;
        }
        // At the end of the stream, a disagreement too short to tell is taken for jitter.
        if (seen < m_persistence / 4) {
            return 0;
        }
    }
    // A gap or an overlap stays as it is, give or take a run; stamps that fell behind and
    // catch up with the count were wrong all along.
    const bool steady = largest - magnitude(shift) <= std::max(2 * m_tolerance, longest);
    return steady ? shift : 0;
}

std::optional<std::int64_t> SampleClock::next() {
    if (m_runs.empty()) {
        return std::nullopt;
    }
    std::optional<std::int64_t> position = m_expected;
    if (!m_started) {
        position = start();
    } else if (m_runs.front().stamp) {
        const std::optional<std::int64_t> shift = persistentShift();
        position = shift ? std::optional<std::int64_t>{m_expected + *shift} : std::nullopt;
    }
    if (!position) {
        return std::nullopt;
    }
    m_started = true;
    m_expected = *position + m_runs.front().count;
    m_runs.pop_front();
    return position;
}

} // namespace sorvane::media
