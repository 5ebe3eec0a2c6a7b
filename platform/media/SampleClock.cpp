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
    count = std::max<std::int64_t>(count, 0);
    m_runs.push_back({.stamp = stamp,
                      .count = count,
                      .drift = stamp ? difference(*stamp, m_offered) : std::nullopt});
    m_offered += count;
    m_waiting += count;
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
    if (m_waiting < m_persistence && !m_finished) {
        return std::nullopt; // too few samples yet to tell
    }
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

std::optional<std::int64_t> SampleClock::persistentShift() {
    const Run& oldest = m_runs.front();
    const std::optional<std::int64_t> first = difference(*oldest.stamp, m_expected);
    if (!first || magnitude(*first) <= m_tolerance) {
        return 0;
    }
    const bool late = *first > 0;
    extendWindow();
    // A run's disagreement with the count is its drift less this (the samples offered
    // before the oldest run are those offered less those waiting).
    const std::optional<std::int64_t> origin = difference(m_expected, m_offered - m_waiting);
    if (!origin || m_windowUnknown > 0) {
        return 0;
    }
    const std::optional<std::int64_t> smallest = difference(*run(m_lowest.front()).drift, *origin);
    const std::optional<std::int64_t> greatest = difference(*run(m_highest.front()).drift, *origin);
    if (!smallest || !greatest) {
        return 0;
    }
    // Every stamp must disagree by more than the tolerance, and the same way.
    if (late ? *smallest <= m_tolerance : *greatest >= -m_tolerance) {
        return 0; // it came back, or turned: jitter, not a gap
    }
    if (m_windowSamples < m_persistence) {
        if (!m_finished) {
            return std::nullopt;
        }
        // At the end of the stream, a disagreement too short to tell is taken for jitter.
        if (m_windowSamples < m_persistence / 4) {
            return 0;
        }
    }
    const std::int64_t shift = late ? *smallest : *greatest; // the smallest disagreement
    const std::int64_t largest = magnitude(late ? *greatest : *smallest);
    const std::int64_t longest = run(m_longest.front()).count;
    // A gap or an overlap stays as it is, give or take a run; stamps that fell behind and
    // catch up with the count were wrong all along.
    const bool steady = largest - magnitude(shift) <= std::max(2 * m_tolerance, longest);
    return steady ? shift : 0;
}

void SampleClock::extendWindow() {
    const std::uint64_t end = m_taken + m_runs.size();
    while (m_windowEnd < end && (m_windowEnd == m_taken || m_windowSamples < m_persistence)) {
        const std::uint64_t number = m_windowEnd++;
        const Run& added = run(number);
        m_windowSamples += added.count;
        if (added.drift) {
            const std::int64_t drift = *added.drift;
            while (!m_lowest.empty() && *run(m_lowest.back()).drift >= drift) {
                m_lowest.pop_back();
            }
            m_lowest.push_back(number);
            while (!m_highest.empty() && *run(m_highest.back()).drift <= drift) {
                m_highest.pop_back();
            }
            m_highest.push_back(number);
        } else if (added.stamp) {
            ++m_windowUnknown;
        }
        while (!m_longest.empty() && run(m_longest.back()).count <= added.count) {
            m_longest.pop_back();
        }
        m_longest.push_back(number);
    }
}

void SampleClock::dropOldest() {
    const Run& oldest = m_runs.front();
    if (m_windowEnd > m_taken) {
        m_windowSamples -= oldest.count;
        if (oldest.stamp && !oldest.drift) {
            --m_windowUnknown;
        }
        for (std::deque<std::uint64_t>* queue : {&m_lowest, &m_highest, &m_longest}) {
            if (!queue->empty() && queue->front() == m_taken) {
                queue->pop_front();
            }
        }
    } else {
        m_windowEnd = m_taken + 1;
    }
    m_waiting -= oldest.count;
    m_runs.pop_front();
    ++m_taken;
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
    dropOldest();
    return position;
}

} // namespace sorvane::media
