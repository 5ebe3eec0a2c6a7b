#pragma once
// Encodes one track's sound in chunks on a pool of threads (see EncodeChunks.h), giving
// the packets in order, as one encoder fed the same frames would. The caller's thread
// hands it the frames in order and receives every packet through the sink, on that
// thread: the muxer is never touched by the pool. Each chunk has an encoder of its own,
// opened with the same settings, so the stream's setup is the same as the single
// encoder's.
//
// Memory stays bounded by the pool: add() waits while the chunks that hold their sound
// (waiting for or inside an encoder) reach one more than the threads, or the chunks not
// yet written two per thread (their sound is let go once encoded).
// A chunk that fails makes the next add() or finish() throw its error; the destructor
// stops the pool (a chunk in progress stops at its next frame) and joins it. One caller
// thread. Internal to platform/media/. Throws MediaError.

#include "platform/media/EncodeChunks.h"
#include "platform/media/Encoder.h"
#include "platform/media/Resampler.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvane::media {

class ChunkedEncoder {
public:
    using Sink = std::function<void(AVPacket&)>;

    // `open` opens one encoder for `format` (called on the pool's threads); `frameSize`
    // and `padding` are its frame length and priming, as the first one opened says.
    ChunkedEncoder(std::function<std::unique_ptr<Encoder>()> open, const SoundFormat& format,
                   int frameSize, int padding, const EncodeChunking& chunking, unsigned threads,
                   int chunkFrames);
    ~ChunkedEncoder();
    ChunkedEncoder(const ChunkedEncoder&) = delete;
    ChunkedEncoder& operator=(const ChunkedEncoder&) = delete;

    // The next frame: `frameSize` samples of `format`, or fewer for the last one.
    void add(const AVFrame& frame, const Sink& sink);
    // No more frames: encodes the rest and gives every packet left.
    void finish(const Sink& sink);

private:
    struct Job {
        EncodeChunk chunk;
        std::vector<std::vector<float>> samples; // planar, from chunk.feedFrom
        std::int64_t frames{0};                  // fed so far (a short last one counts)
        std::vector<PacketPtr> packets;
        std::exception_ptr error;
        bool encoded{false};
    };

    void work();
    void encode(Job& job);
    void submit(std::unique_ptr<Job> job, const Sink& sink);
    void stop();
    // Whether another chunk may be handed over; under m_mutex.
    [[nodiscard]] bool roomFor() const;
    // Writes the packets of the oldest chunks that are encoded; with `wait`, waits for
    // the oldest first. Throws a chunk's error.
    void writeReady(const Sink& sink, bool wait);
    [[nodiscard]] std::unique_ptr<Job> jobFor(const EncodeChunk& chunk) const;

    std::function<std::unique_ptr<Encoder>()> m_open;
    SoundFormat m_format;
    int m_channels;
    int m_frameSize;
    int m_padding;
    int m_chunkFrames;
    int m_preroll;
    int m_postroll;
    std::size_t m_maxEncoding; // chunks holding their sound: waiting for or in an encoder
    std::size_t m_maxWaiting;  // chunks handed over and not yet written
    std::unique_ptr<Job> m_filling;

    std::mutex m_mutex;
    std::condition_variable m_wake;           // work for the pool, or stop
    std::condition_variable m_encoded;        // a chunk is done
    std::deque<Job*> m_queue;                 // guarded by m_mutex: handed over, not started
    std::deque<std::unique_ptr<Job>> m_order; // guarded by m_mutex: not yet written, in order
    bool m_stopping{false};                   // guarded by m_mutex
    std::atomic<bool> m_stop{false};          // read by chunks in progress
    std::vector<std::thread> m_threads;
};

// How many cores this process may run on (its CPU affinity: a program started under
// taskset gets fewer than the machine has), at least 1.
[[nodiscard]] unsigned usableCores();

} // namespace sorvane::media
