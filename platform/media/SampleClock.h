#pragma once
// Where each decoded run of sound belongs on the recording's timeline, in samples from the
// start of the recording. The analysis and every export place sound with it, so that a
// second of the levels is the same second of the written file.
//
// Sound is placed by its running sample count: each run follows the one before. The first
// run goes where its timestamp says (a track may start after the recording does, as a
// player would play it), unless the runs after it show that stamp to be wrong; then the
// track starts where the container says it does. Later timestamps are believed only when
// they disagree with the count by more than the jitter the container can carry
// (`tolerance`), in the same direction and steadily (by no more than a run's length more or
// less), for at least `persistence` samples of sound: then the disagreement is real (sound
// lost to damaged packets, sound stamped twice) and the smallest disagreement seen is
// followed, as a gap to fill with silence or an overlap to drop. Timestamps that wander and
// come back (rounded packet durations, a sample table that stores 1472 and 576 for frames
// of 1024, the times an Ogg reader guesses after empty packets, which fall up to a second
// behind and then catch up) leave the sound whole.
//
// Deciding a disagreement takes the runs that follow it, so runs wait here until decided:
// offer() each run in decoding order, then take the decided ones from next(), in the same
// order; finish() decides the rest at the end of the stream, where a disagreement that
// lasts to the end counts when it lasts a quarter of `persistence`, and is taken for
// jitter when it is shorter. Pure logic, no I/O. One thread
// at a time. Internal to platform/media/.

#include <cstdint>
#include <deque>
#include <optional>

namespace sorvane::media {

class SampleClock {
public:
    // `declaredStart`: where the container says the track starts, if it says.
    SampleClock(std::int64_t tolerance, std::int64_t persistence,
                std::optional<std::int64_t> declaredStart = std::nullopt)
        : m_tolerance{tolerance}, m_persistence{persistence}, m_declaredStart{declaredStart} {}

    // The clock for a stream of `sampleRate` stamped in ticks of `tickNum / tickDen`
    // seconds: a timestamp may be two ticks off, plus 2 ms of rounding in the writer that
    // made it; a real gap or overlap lasts a second of sound.
    [[nodiscard]] static SampleClock forStream(int tickNum, int tickDen, int sampleRate,
                                               std::optional<std::int64_t> declaredStart);

    // The next decoded run: `count` samples that their timestamp puts at `stamp` samples
    // from the start of the recording (no value: no timestamp).
    void offer(std::optional<std::int64_t> stamp, std::int64_t count);
    // The stream has ended: every run offered can be decided.
    void finish() { m_finished = true; }

    // Where the oldest run not yet taken starts, once that is decided. It may start before
    // the end of the run placed before it (an overlap: the samples up to that end are
    // dropped) or after it (a gap: silence fills it), or before the recording's start.
    [[nodiscard]] std::optional<std::int64_t> next();

    // How many offered runs wait for a decision.
    [[nodiscard]] std::size_t waiting() const { return m_runs.size(); }
    // How far a stamp may lie from the count and still be taken for jitter, in samples.
    [[nodiscard]] std::int64_t tolerance() const { return m_tolerance; }

private:
    struct Run {
        std::optional<std::int64_t> stamp;
        std::int64_t count{0};
        // The stamp less the samples offered before this run: how far the stamp is from
        // the count, give or take where the count started; no value without a stamp, or
        // when that overflows.
        std::optional<std::int64_t> drift;
    };

    // Where the first run starts; no value while more runs are needed to tell.
    [[nodiscard]] std::optional<std::int64_t> start() const;
    // The shift the runs' timestamps agree on from the oldest run on, 0 when they do not
    // persist in one; no value while more runs are needed to tell.
    [[nodiscard]] std::optional<std::int64_t> persistentShift();

    // The window of runs a decision about the oldest one looks at: from it on, until
    // `persistence` samples are seen. Its smallest and largest drift and its longest run
    // are kept as it slides (monotonic queues of run numbers), so that deciding each run
    // costs the same whether a second of sound comes in ten runs or in thousands.
    void extendWindow();
    void dropOldest();
    [[nodiscard]] const Run& run(std::uint64_t number) const { return m_runs[number - m_taken]; }

    std::int64_t m_tolerance;
    std::int64_t m_persistence;
    std::optional<std::int64_t> m_declaredStart;
    std::deque<Run> m_runs;
    std::int64_t m_expected{0}; // where the oldest waiting run goes by the count
    std::int64_t m_offered{0};  // samples offered so far
    std::int64_t m_waiting{0};  // samples offered and not yet taken
    std::uint64_t m_taken{0};   // runs taken: the number of the oldest waiting run
    std::uint64_t m_windowEnd{0};
    std::int64_t m_windowSamples{0};
    std::int64_t m_windowUnknown{0};     // stamped runs in the window whose drift overflowed
    std::deque<std::uint64_t> m_lowest;  // drifts rising from the window's smallest
    std::deque<std::uint64_t> m_highest; // drifts falling from the window's largest
    std::deque<std::uint64_t> m_longest; // counts falling from the window's longest
    bool m_started{false};
    bool m_finished{false};
};

} // namespace sorvane::media
