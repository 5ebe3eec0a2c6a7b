/*
 * Samples are copied into the job being filled; once it has its post-roll it goes to the pool, and
 * the next job starts with a copy of the shared tail. Workers take jobs from m_queue in order but
 * may finish in any order, while m_order owns them and gives up packets from its front only, which
 * restores the sequence. One mutex guards both queues and the encoded flags. The caller adds
 * frames, then finishes once; both calls may block and both run the sink.
 */
#include "platform/media/ChunkedEncoder.h"

#include "platform/media/Check.h"

#include <sched.h>

#include <algorithm>
#include <cstring>

namespace sorvane::media {

unsigned usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        return static_cast<unsigned>(std::max(CPU_COUNT(&set), 1));
    }
    return std::max(std::thread::hardware_concurrency(), 1U);
}

// One chunk more than the threads may hold its sound, so a worker that finishes can find the next
// one queued: with 4 threads, up to 5 chunks unencoded and 8 unwritten.
ChunkedEncoder::ChunkedEncoder(std::function<std::unique_ptr<Encoder>()> open,
                               const SoundFormat& format, int frameSize, int padding,
                               const EncodeChunking& chunking, unsigned threads, int chunkFrames)
    : m_open{std::move(open)}, m_channels{format.layout.nb_channels},
      m_frameSize{std::max(frameSize, 1)}, m_padding{padding},
      m_chunkFrames{std::max(chunkFrames, 1)}, m_preroll{std::max(chunking.prerollFrames, 1)},
      m_postroll{std::max(chunking.postrollFrames, 1)},
      m_maxEncoding{static_cast<std::size_t>(std::max(threads, 1U)) + 1},
      m_maxWaiting{2 * static_cast<std::size_t>(std::max(threads, 1U))} {
    check(av_channel_layout_copy(&m_format.layout, &format.layout));
    m_format.format = format.format;
    m_format.sampleRate = format.sampleRate;
    if (m_format.format != AV_SAMPLE_FMT_FLTP || m_channels <= 0) {
        fail(AVERROR(EINVAL));
    }
    m_filling = jobFor(firstChunk(m_chunkFrames));
    m_threads.reserve(threads);
    try {
        for (unsigned i = 0; i < std::max(threads, 1U); ++i) {
            m_threads.emplace_back([this] { work(); });
        }
    } catch (...) {
        // The destructor does not run when the constructor throws, and destroying a joinable
        // std::thread ends the process, so the threads already started are joined here.
        stop();
        throw;
    }
}

ChunkedEncoder::~ChunkedEncoder() {
    stop();
    av_channel_layout_uninit(&m_format.layout);
}

void ChunkedEncoder::stop() {
    m_stop.store(true);
    {
        // Set under the mutex so that a worker between testing its condition and going to sleep
        // cannot miss the notification; encode() polls m_stop instead, without locking.
        std::lock_guard lock{m_mutex};
        m_stopping = true;
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
}

std::unique_ptr<ChunkedEncoder::Job> ChunkedEncoder::jobFor(const EncodeChunk& chunk) const {
    auto job = std::make_unique<Job>();
    job->chunk = chunk;
    job->samples.resize(static_cast<std::size_t>(m_channels));
    if (chunk.end) {
        const auto expected =
            static_cast<std::size_t>(framesToFeed(chunk, m_postroll) * m_frameSize);
        for (std::vector<float>& row : job->samples) {
            row.reserve(expected);
        }
    }
    return job;
}

void ChunkedEncoder::add(const AVFrame& frame, const Sink& sink) {
    if (frame.nb_samples <= 0) {
        return;
    }
    if (frame.nb_samples > m_frameSize || frame.format != m_format.format ||
        frame.ch_layout.nb_channels != m_channels) {
        fail(AVERROR(EINVAL));
    }
    Job& job = *m_filling;
    for (std::size_t c = 0; c < job.samples.size(); ++c) {
        const auto* from = reinterpret_cast<const float*>(frame.extended_data[c]);
        job.samples[c].insert(job.samples[c].end(), from, from + frame.nb_samples);
    }
    // A short frame counts as a whole one, which works only for the last: the offset below takes
    // earlier frames to be m_frameSize samples long.
    ++job.frames;
    if (!job.chunk.last() && job.frames >= framesToFeed(job.chunk, m_postroll)) {
        // The next chunk starts with the frames the two share: its pre-roll and this
        // chunk's post-roll.
        std::unique_ptr<Job> next = jobFor(chunkAfter(job.chunk, m_chunkFrames, m_preroll));
        // With chunks of 100 frames, pre-roll 16 and post-roll 2, the first is full at 102 frames;
        // the next owns from 100 but is fed from 84, so it takes over 0 + 102 - 84 = 18 frames,
        // starting at sample 84 * m_frameSize.
        const std::int64_t shared = job.chunk.feedFrom + job.frames - next->chunk.feedFrom;
        const auto offset =
            static_cast<std::ptrdiff_t>((next->chunk.feedFrom - job.chunk.feedFrom) * m_frameSize);
        for (std::size_t c = 0; c < job.samples.size(); ++c) {
            next->samples[c].assign(job.samples[c].begin() + offset, job.samples[c].end());
        }
        next->frames = shared;
        submit(std::move(m_filling), sink);
        m_filling = std::move(next);
    }
    writeReady(sink, false);
}

void ChunkedEncoder::finish(const Sink& sink) {
    if (m_filling) {
        // Without an end the chunk keeps all later packets and its encoder is drained. The job is
        // moved away, so no add() may follow.
        m_filling->chunk.end.reset();
        submit(std::move(m_filling), sink);
    }
    for (;;) {
        {
            std::lock_guard lock{m_mutex};
            if (m_order.empty()) {
                return;
            }
        }
        writeReady(sink, true);
    }
}

void ChunkedEncoder::submit(std::unique_ptr<Job> job, const Sink& sink) {
    for (;;) {
        writeReady(sink, false);
        std::unique_lock lock{m_mutex};
        // An empty m_order has room, as both limits are at least 2, so the wait below does not
        // call front() on an empty deque.
        if (roomFor()) {
            // The queue only borrows the job and m_order owns it; writeReady() removes a job only
            // once it is encoded, so the worker's pointer stays valid.
            m_queue.push_back(job.get());
            m_order.push_back(std::move(job));
            break;
        }
        // Wait for room, or for the oldest chunk to be written.
        m_encoded.wait(lock, [this] { return roomFor() || m_order.front()->encoded; });
    }
    m_wake.notify_one();
}

bool ChunkedEncoder::roomFor() const {
    const auto encoding = static_cast<std::size_t>(std::count_if(
        m_order.begin(), m_order.end(), [](const auto& job) { return !job->encoded; }));
    return m_order.size() < m_maxWaiting && encoding < m_maxEncoding;
}

void ChunkedEncoder::writeReady(const Sink& sink, bool wait) {
    for (;;) {
        std::unique_ptr<Job> ready;
        {
            std::unique_lock lock{m_mutex};
            if (m_order.empty()) {
                return;
            }
            if (wait) {
                m_encoded.wait(lock, [this] { return m_order.front()->encoded; });
                wait = false;
            }
            if (!m_order.front()->encoded) {
                return;
            }
            ready = std::move(m_order.front());
            m_order.pop_front();
        }
        if (ready->error) {
            std::rethrow_exception(ready->error);
        }
        for (PacketPtr& packet : ready->packets) {
            sink(*packet);
        }
    }
}

void ChunkedEncoder::work() {
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock lock{m_mutex};
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) {
                return;
            }
            job = m_queue.front();
            m_queue.pop_front();
        }
        try {
            encode(*job);
        } catch (...) {
            // An exception leaving a thread function ends the process, so it travels in the job
            // and is rethrown on the caller's thread.
            job->error = std::current_exception();
        }
        // The sound is no longer needed; only the packets wait to be written.
        job->samples = {};
        {
            std::lock_guard lock{m_mutex};
            // The worker's last touch of the job: from here the caller may take and destroy it.
            // The lock also makes the packets and error stored above visible to the caller.
            job->encoded = true;
        }
        m_encoded.notify_all();
    }
}

void ChunkedEncoder::encode(Job& job) {
    const std::unique_ptr<Encoder> encoder = m_open();
    FramePtr frame{av_frame_alloc()};
    if (!frame) {
        fail(AVERROR(ENOMEM));
    }
    const auto keep = [&](AVPacket& packet) {
        // With 1024-sample frames and a padding of 1024, a chunk owning frames [100, 200) keeps
        // pts from 101376 up to but not including 203776; packets of the pre-roll fall below that.
        if (!job.chunk.keeps(packet.pts, m_frameSize, m_padding)) {
            return;
        }
        PacketPtr kept{av_packet_alloc()};
        if (!kept) {
            fail(AVERROR(ENOMEM));
        }
        av_packet_move_ref(kept.get(), &packet);
        job.packets.push_back(std::move(kept));
    };
    const auto total = static_cast<std::int64_t>(job.samples.front().size());
    for (std::int64_t at = 0; at < total; at += m_frameSize) {
        if (m_stop.load()) {
            return;
        }
        const int n = static_cast<int>(std::min<std::int64_t>(m_frameSize, total - at));
        // Each frame gets a new buffer, since the encoder may still hold a reference to the
        // previous one.
        av_frame_unref(frame.get());
        frame->format = m_format.format;
        frame->sample_rate = m_format.sampleRate;
        check(av_channel_layout_copy(&frame->ch_layout, &m_format.layout));
        frame->nb_samples = n;
        check(av_frame_get_buffer(frame.get(), 0));
        for (std::size_t c = 0; c < job.samples.size(); ++c) {
            std::memcpy(frame->extended_data[c], job.samples[c].data() + at,
                        static_cast<std::size_t>(n) * sizeof(float));
        }
        frame->pts = job.chunk.feedFrom * m_frameSize + at;
        encoder->encode(frame.get(), keep);
    }
    // Only the chunk without an end is drained; for the others the post-roll frames push out the
    // last packets they own.
    if (job.chunk.last()) {
        encoder->encode(nullptr, keep);
    }
}

} // namespace sorvane::media
