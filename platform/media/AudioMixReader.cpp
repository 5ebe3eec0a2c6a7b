#include "platform/media/AudioMixReader.h"

#include "platform/media/AudioDecoder.h"
#include "platform/media/FfmpegPtr.h"
#include "platform/media/FiniteSample.h"
#include "platform/media/MediaError.h"
#include "platform/media/MixGraph.h"
#include "platform/media/SampleClock.h"
#include "platform/media/UnnamedChannels.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace sorvane::media {

namespace {

// How far decoding may run ahead of the graph, in decoded frames (most of a second of
// sound for most codecs): enough to keep both threads busy, little memory.
constexpr std::size_t kQueueFrames = 32;
// How many frames a waiting caller is woken for (fewer only at the end): each wake-up costs
// the decoding thread, the busier of the two, a system call.
constexpr std::size_t kWakeFrames = 16;

// How much earlier than its track claims the sound may end before the file counts as
// truncated: a few codec frames of priming and padding differ between the two.
constexpr double kEndSlack = 0.25;      // seconds
constexpr double kEndSlackShare = 1e-3; // of the track's length

// A damaged file may stamp its sound with any time. Sound that would start this long after
// the recording has ended is dropped: it is not part of the recording, and filling the
// time up to it with silence could take hours of work.
constexpr double kLateSlack = 1.0; // seconds

// The buffers sound is mixed down into hold this many samples, or the longest frame yet.
constexpr int kMonoPoolSamples = 4096;

// Gaps are filled with silence here, in frames of at most kSilenceFrame samples that pass
// through the queue like decoded ones.
constexpr int kSilenceFrame = 8192;

// One hand-over from the decoding thread: a frame of stream `slot`, the end of that
// stream (no frame), or the end of all decoding (slot -1).
struct Item {
    int slot{-1};
    FramePtr frame;
};

} // namespace

struct AudioMixReader::State {
    MediaInput& input;
    std::vector<int> streams;
    std::vector<int> slotOfStream; // stream index -> slot, -1 for streams not read
    std::vector<std::unique_ptr<AudioDecoder>> decoders;
    std::vector<std::int64_t> origins; // the recording's start, per slot in its time base

    // The decoding thread's own tally.
    int decoded{0};
    int lastError{0};
    std::vector<double> decodedEnds; // per slot, seconds from the start
    // Per slot: the sound is placed by its sample count at the stream's first rate, which
    // is also the time base of what goes to the graph.
    std::vector<int> clockRates;
    std::vector<SampleClock> clocks;
    std::vector<std::deque<FramePtr>> waiting; // decoded, not yet placed by the clock
    std::vector<std::int64_t> placed;          // where the sound handed over ends
    // One stream: float sound of several channels is mixed down to one before it is handed
    // over, by `mix` (for frames of `mixFormat`, `mixChannels` and `mixMask`) into buffers
    // of `monoPool` (of `monoPoolSamples` each). What crosses to the caller is then a
    // fraction of the sound, and the decoder's own buffers stay with this thread.
    std::optional<ChannelMix> mix;
    int mixFormat{AV_SAMPLE_FMT_NONE};
    int mixChannels{0};
    std::uint64_t mixMask{0};
    BufferPoolPtr monoPool;
    int monoPoolSamples{0};

    // Shared between the decoding thread and the caller.
    std::mutex mutex;
    std::condition_variable hasItems; // the caller waits here
    std::condition_variable hasRoom;  // the decoding thread waits here
    std::deque<Item> queue;
    std::vector<FramePtr> spares; // emptied frames, back for the decoding thread
    // Set under the mutex (the waits test it there); the decoding thread also reads it
    // without taking the mutex for every packet.
    std::atomic<bool> stop{false};
    bool callerWaiting{false};
    bool decoderWaiting{false};
    std::optional<MediaError> decodingError;
    std::thread decoding;

    // The caller's side.
    std::unique_ptr<MixGraph> graph;
    std::vector<MixInput> graphInputs; // per slot, what the current graph expects
    std::vector<bool> ended;           // per slot
    std::deque<Item> held;             // taken from the queue, not yet given to a graph
    std::vector<FramePtr> used;        // given to the graph, to be handed back
    bool rebuild{false};               // drain the graph, then make a new one
    FramePtr out{av_frame_alloc()};
    std::int64_t samplesOut{0};
    bool finished{false};
    bool failed{false};
    std::optional<MediaError> error;

    State(MediaInput& in, std::vector<int> s) : input{in}, streams{std::move(s)} {}

    // --- decoding (its own thread, or the caller's) ---
    PacketPtr packet{av_packet_alloc()};
    FramePtr frame{av_frame_alloc()};
    std::vector<FramePtr> ownSpares; // spares taken over from the caller in one go
    int readError{0};
    bool decodingDone{false};
    bool ownThread{true};
    bool decodeStep();
    bool drain(std::size_t slot, AVFrame* frame);
    bool placeDecided(std::size_t slot);
    bool placeAt(std::size_t slot, std::int64_t position, FramePtr run);
    bool fillGap(std::size_t slot, const AVFrame& like, std::int64_t to);
    bool mixDown(AVFrame& run);
    std::int64_t clockSamples(std::size_t slot, const AVFrame& frame) const;
    AVRational clockBase(std::size_t slot) const { return {1, clockRates[slot]}; }
    std::optional<MediaError> endOfDecoding(int readError) const;
    bool push(Item item);
    FramePtr spareFrame();

    // --- caller ---
    std::optional<Item> take();
    void fail(MediaError why);
    MixInput expectedInput(std::size_t slot) const;
    void buildGraph();
    int give(Item item);
};

AudioMixReader::AudioMixReader(MediaInput& input, std::vector<int> streams)
    : m_state{std::make_unique<State>(input, std::move(streams))} {}

AudioMixReader::~AudioMixReader() {
    cancelReading();
    if (m_state->decoding.joinable()) {
        m_state->decoding.join();
    }
}

bool AudioMixReader::prepare() {
    State& s = *m_state;
    AVFormatContext* ctx = s.input.context();
    if (!s.out || s.streams.empty()) {
        return false;
    }
    s.slotOfStream.assign(ctx->nb_streams, -1);
    const std::int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    try {
        for (std::size_t slot = 0; slot < s.streams.size(); ++slot) {
            const int index = s.streams[slot];
            if (index < 0 || static_cast<unsigned>(index) >= ctx->nb_streams ||
                ctx->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) {
                return false;
            }
            const AVStream* st = ctx->streams[index];
            if (!acceptedRate(st->codecpar->sample_rate)) {
                return false;
            }
            s.decoders.push_back(AudioDecoder::open(st));
            const std::int64_t origin = av_rescale_q(start, AV_TIME_BASE_Q, st->time_base);
            s.origins.push_back(origin);
            const int rate = s.decoders.back()->context().sample_rate;
            std::optional<std::int64_t> declared;
            std::int64_t fromStart = 0;
            if (st->start_time != AV_NOPTS_VALUE &&
                !__builtin_sub_overflow(st->start_time, origin, &fromStart)) {
                declared = av_rescale_q(fromStart, st->time_base, {1, rate});
            }
            s.clockRates.push_back(rate);
            s.clocks.push_back(
                SampleClock::forStream(st->time_base.num, st->time_base.den, rate, declared));
            s.slotOfStream[index] = static_cast<int>(slot);
        }
    } catch (const MediaError& e) {
        s.error = e;
        return false;
    }
    // Only the streams we mix are demuxed; the demuxer skips the rest without reading it.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        ctx->streams[i]->discard = s.slotOfStream[i] < 0 ? AVDISCARD_ALL : AVDISCARD_DEFAULT;
    }
    s.ended.assign(s.streams.size(), false);
    s.decodedEnds.assign(s.streams.size(), 0.0);
    s.waiting.resize(s.streams.size());
    // A track that starts late is filled from the recording's start like any other gap.
    s.placed.assign(s.streams.size(), 0);
    s.graphInputs.resize(s.streams.size());
    return true;
}

bool AudioMixReader::startReading(bool ownThread) {
    State& s = *m_state;
    if (s.decoders.size() != s.streams.size() || s.decoders.empty()) {
        return false;
    }
    s.ownThread = ownThread;
    if (!ownThread) {
        return true;
    }
    try {
        s.decoding = std::thread{[&s] {
            while (s.decodeStep()) {
            }
        }};
    } catch (const std::system_error& e) {
        s.error = MediaError{e.what()};
        return false;
    }
    return true;
}

void AudioMixReader::cancelReading() {
    State& s = *m_state;
    {
        std::lock_guard lock{s.mutex};
        s.stop = true;
    }
    s.hasItems.notify_all();
    s.hasRoom.notify_all();
}

bool AudioMixReader::failed() const {
    return m_state->failed;
}

std::optional<MediaError> AudioMixReader::error() const {
    return m_state->error;
}

// --- decoding -------------------------------------------------------------------------

// Hands `item` over. The caller is woken only when it waits for items, and this thread
// waits only when it is far enough ahead: no system call per frame.
bool AudioMixReader::State::push(Item item) {
    std::unique_lock lock{mutex};
    if (ownThread && !stop && queue.size() >= kQueueFrames) {
        decoderWaiting = true;
        hasRoom.wait(lock, [&] { return stop || queue.size() < kQueueFrames; });
        decoderWaiting = false;
    }
    if (stop) {
        return false;
    }
    // A caller that waits is woken for a batch of frames, not for each one: when it is the
    // faster of the two it would otherwise sleep and wake once per frame.
    const bool last = item.slot < 0;
    queue.push_back(std::move(item));
    if (callerWaiting && (last || queue.size() >= kWakeFrames)) {
        lock.unlock();
        hasItems.notify_one();
    }
    return true;
}

// A frame to decode into: one the caller has finished with, or a new one.
FramePtr AudioMixReader::State::spareFrame() {
    if (ownSpares.empty()) {
        std::lock_guard lock{mutex};
        std::swap(ownSpares, spares);
    }
    if (!ownSpares.empty()) {
        FramePtr frame = std::move(ownSpares.back());
        ownSpares.pop_back();
        return frame;
    }
    return FramePtr{av_frame_alloc()};
}

// Takes every frame the decoder of `slot` has ready. False when the reader stops.
bool AudioMixReader::State::drain(std::size_t slot, AVFrame* frame) {
    for (;;) {
        const int r = decoders[slot]->receive(frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) {
            return true;
        }
        if (r < 0) {
            lastError = r; // a frame the decoder could not make; go on with the next
            return true;
        }
        if (frame->nb_samples <= 0 || frame->sample_rate <= 0) {
            av_frame_unref(frame);
            continue;
        }
        ++decoded;
        std::optional<std::int64_t> stamp;
        std::int64_t fromStart = 0;
        if (frame->best_effort_timestamp != AV_NOPTS_VALUE &&
            !__builtin_sub_overflow(frame->best_effort_timestamp, origins[slot], &fromStart)) {
            const AVRational timeBase = decoders[slot]->timeBase();
            const double start = static_cast<double>(fromStart) * av_q2d(timeBase);
            const double recording = input.duration();
            if (std::isfinite(recording) && start > recording + kLateSlack) {
                av_frame_unref(frame);
                continue;
            }
            decodedEnds[slot] =
                std::max(decodedEnds[slot],
                         start + static_cast<double>(frame->nb_samples) / frame->sample_rate);
            stamp = av_rescale_q(fromStart, timeBase, clockBase(slot));
        }
        FramePtr owned = spareFrame();
        if (!owned) {
            lastError = AVERROR(ENOMEM);
            return false;
        }
        av_frame_move_ref(owned.get(), frame);
        clocks[slot].offer(stamp, clockSamples(slot, *owned));
        waiting[slot].push_back(std::move(owned));
        if (!placeDecided(slot)) {
            return false;
        }
    }
}

// The length of `frame` in samples of the slot's clock.
std::int64_t AudioMixReader::State::clockSamples(std::size_t slot, const AVFrame& frame) const {
    return frame.sample_rate == clockRates[slot]
               ? frame.nb_samples
               : av_rescale(frame.nb_samples, clockRates[slot], frame.sample_rate);
}

// Hands over every frame of `slot` whose place the clock has decided. False when the
// reader stops.
bool AudioMixReader::State::placeDecided(std::size_t slot) {
    while (const std::optional<std::int64_t> position = clocks[slot].next()) {
        FramePtr run = std::move(waiting[slot].front());
        waiting[slot].pop_front();
        if (!placeAt(slot, *position, std::move(run))) {
            return false;
        }
    }
    return true;
}

// Hands over `run` at `position`: after silence up to there, or without the samples that
// overlap the sound handed over before. False when the reader stops.
bool AudioMixReader::State::placeAt(std::size_t slot, std::int64_t position, FramePtr run) {
    if (position > placed[slot] && !fillGap(slot, *run, position)) {
        return false;
    }
    const std::int64_t count = clockSamples(slot, *run);
    const std::int64_t skip = placed[slot] - position;
    if (skip >= count) {
        return true;
    }
    if (skip > 0) {
        const int drop = static_cast<int>(std::min<std::int64_t>(
            av_rescale(skip, run->sample_rate, clockRates[slot]), run->nb_samples - 1));
        FramePtr rest = spareFrame();
        if (!rest) {
            lastError = AVERROR(ENOMEM);
            return false;
        }
        rest->format = run->format;
        rest->sample_rate = run->sample_rate;
        rest->nb_samples = run->nb_samples - drop;
        if (av_channel_layout_copy(&rest->ch_layout, &run->ch_layout) < 0 ||
            av_frame_get_buffer(rest.get(), 0) < 0 ||
            av_samples_copy(rest->extended_data, run->extended_data, 0, drop, rest->nb_samples,
                            run->ch_layout.nb_channels,
                            static_cast<AVSampleFormat>(run->format)) < 0) {
            lastError = AVERROR(ENOMEM);
            return false;
        }
        run = std::move(rest);
    }
    run->pts = placed[slot];
    placed[slot] = position + count;
    if (!mixDown(*run)) {
        lastError = AVERROR(ENOMEM);
        return false;
    }
    return push({static_cast<int>(slot), std::move(run)});
}

// Mixes `run` down to one channel of float where it is float sound of several channels
// and the reader reads one stream (several are mixed by the caller's graph); other runs
// are left as they are, for the graph. One channel of planar float is relabelled packed
// (the same in memory). False when there is no memory for the mix.
bool AudioMixReader::State::mixDown(AVFrame& run) {
    const auto format = static_cast<AVSampleFormat>(run.format);
    if (streams.size() != 1 || !isFloatSound(format) || !normalizeLayout(run, true)) {
        return true;
    }
    if (run.ch_layout.nb_channels == 1) {
        run.format = AV_SAMPLE_FMT_FLT;
        return true;
    }
    const std::uint64_t mask = maskOf(run.ch_layout);
    if (run.format != mixFormat || mask != mixMask || run.ch_layout.nb_channels != mixChannels) {
        try {
            mix = ChannelMix::of(format, mask, run.ch_layout.nb_channels);
        } catch (const MediaError&) {
            mix.reset(); // the caller's graph refuses the layout in its turn
        }
        mixFormat = run.format;
        mixMask = mask;
        mixChannels = run.ch_layout.nb_channels;
    }
    if (!mix) {
        return true;
    }
    const int count = run.nb_samples;
    if (count > monoPoolSamples || !monoPool) {
        monoPoolSamples = std::max(count, kMonoPoolSamples);
        monoPool.reset(av_buffer_pool_init(
            static_cast<std::size_t>(monoPoolSamples) * sizeof(float), nullptr));
    }
    AVBufferRef* mono = monoPool ? av_buffer_pool_get(monoPool.get()) : nullptr;
    if (mono == nullptr) {
        return false;
    }
    mix->apply(run.extended_data, count, reinterpret_cast<float*>(mono->data));
    const std::int64_t pts = run.pts;
    const int rate = run.sample_rate;
    av_frame_unref(&run);
    run.format = AV_SAMPLE_FMT_FLT;
    run.sample_rate = rate;
    run.nb_samples = count;
    run.pts = pts;
    run.ch_layout = AV_CHANNEL_LAYOUT_MONO;
    run.buf[0] = mono;
    run.data[0] = mono->data;
    run.extended_data = run.data;
    run.linesize[0] = count * static_cast<int>(sizeof(float));
    return true;
}

// Hands over silence of the format of `like` from where the sound of `slot` ends up to
// `to`. False when the reader stops.
bool AudioMixReader::State::fillGap(std::size_t slot, const AVFrame& like, std::int64_t to) {
    while (placed[slot] < to) {
        FramePtr silence = spareFrame();
        if (!silence) {
            lastError = AVERROR(ENOMEM);
            return false;
        }
        const std::int64_t missing = to - placed[slot];
        const int count = static_cast<int>(
            std::max<std::int64_t>(av_rescale(std::min<std::int64_t>(missing, kSilenceFrame),
                                              like.sample_rate, clockRates[slot]),
                                   1));
        silence->format = like.format;
        silence->sample_rate = like.sample_rate;
        silence->nb_samples = count;
        if (av_channel_layout_copy(&silence->ch_layout, &like.ch_layout) < 0 ||
            av_frame_get_buffer(silence.get(), 0) < 0) {
            lastError = AVERROR(ENOMEM);
            return false;
        }
        av_samples_set_silence(silence->extended_data, 0, count, silence->ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(like.format));
        silence->pts = placed[slot];
        placed[slot] += std::max<std::int64_t>(clockSamples(slot, *silence), 1);
        if (!mixDown(*silence)) {
            lastError = AVERROR(ENOMEM);
            return false;
        }
        if (!push({static_cast<int>(slot), std::move(silence)})) {
            return false;
        }
    }
    return true;
}

// Decodes one packet, or at the end drains the decoders and hands over the end of
// everything. False once there is nothing more to do (or the reader stops).
bool AudioMixReader::State::decodeStep() {
    if (decodingDone) {
        return false;
    }
    if (stop) {
        decodingDone = true;
        return false;
    }
    if (!packet || !frame) {
        readError = AVERROR(ENOMEM);
    }
    if (readError == 0) {
        const int r = input.readPacket(packet.get());
        if (r >= 0) {
            const int slot = packet->stream_index < static_cast<int>(slotOfStream.size())
                                 ? slotOfStream[packet->stream_index]
                                 : -1;
            // A packet the decoder refuses is skipped: a few corrupt packets must not end
            // the reading of a long recording. An empty one (Ogg writers leave them) holds
            // nothing, and the decoder would take it for the end of the stream.
            if (slot < 0 || packet->size <= 0) {
                av_packet_unref(packet.get());
                return true;
            }
            if (const int sent = decoders[slot]->send(packet.get());
                sent < 0 && sent != AVERROR(EAGAIN)) {
                lastError = sent;
            }
            av_packet_unref(packet.get());
            if (!drain(static_cast<std::size_t>(slot), frame.get())) {
                decodingDone = true;
                return false;
            }
            return true;
        }
        if (r != AVERROR_EOF) {
            readError = r;
        }
    }
    decodingDone = true;
    for (std::size_t slot = 0; slot < decoders.size() && frame; ++slot) {
        if (decoders[slot]->send(nullptr) >= 0 && !drain(slot, frame.get())) {
            return false;
        }
        clocks[slot].finish();
        if (!placeDecided(slot) || !push({static_cast<int>(slot), nullptr})) {
            return false;
        }
    }
    std::optional<MediaError> failure = endOfDecoding(readError);
    {
        std::lock_guard lock{mutex};
        decodingError = std::move(failure);
    }
    push({-1, nullptr});
    return false;
}

// Why decoding, now at its end, failed; nothing when it did not. A read error, a recording
// of which nothing could be decoded, and one whose sound stops well before its tracks say
// it should (a truncated file) all fail.
std::optional<MediaError> AudioMixReader::State::endOfDecoding(int readError) const {
    if (readError != 0) {
        return MediaError{media::errorText(readError)};
    }
    if (decoded == 0 && lastError != 0) {
        return MediaError{media::errorText(lastError)};
    }
    for (std::size_t slot = 0; slot < streams.size(); ++slot) {
        const double expected = input.streamEnd(streams[slot]);
        const double slack = std::max(kEndSlack, expected * kEndSlackShare);
        if (std::isfinite(expected) && decodedEnds[slot] < expected - slack) {
            return MediaError{MediaError::Reason::truncated, {}};
        }
    }
    return std::nullopt;
}

// --- caller ---------------------------------------------------------------------------

// The next item: from those taken before, else everything the decoding thread has queued
// by now, taken at once (and the frames given back in the same go).
std::optional<Item> AudioMixReader::State::take() {
    if (held.empty() && !ownThread) {
        for (FramePtr& frame : used) {
            spares.push_back(std::move(frame));
        }
        used.clear();
        while (queue.empty() && decodeStep()) {
        }
        // cancelReading() may have been called from another thread.
        std::lock_guard lock{mutex};
        if (stop || queue.empty()) {
            return std::nullopt;
        }
        std::swap(held, queue);
    }
    if (held.empty()) {
        std::unique_lock lock{mutex};
        for (FramePtr& frame : used) {
            spares.push_back(std::move(frame));
        }
        used.clear();
        if (!stop && queue.empty()) {
            callerWaiting = true;
            hasItems.wait(lock, [&] { return stop || !queue.empty(); });
            callerWaiting = false;
        }
        if (stop) {
            return std::nullopt;
        }
        std::swap(held, queue);
        if (decoderWaiting) {
            lock.unlock();
            hasRoom.notify_one();
        }
    }
    Item item = std::move(held.front());
    held.pop_front();
    return item;
}

void AudioMixReader::State::fail(MediaError why) {
    failed = true;
    finished = true;
    error = std::move(why);
}

// What the decoder of `slot` says it will deliver, for a stream that has sent nothing yet.
MixInput AudioMixReader::State::expectedInput(std::size_t slot) const {
    const AVCodecContext& c = decoders[slot]->context();
    AVChannelLayout layout{};
    if (c.ch_layout.order == AV_CHANNEL_ORDER_NATIVE) {
        layout = c.ch_layout;
    } else {
        av_channel_layout_default(&layout, c.ch_layout.nb_channels);
    }
    return {.timeBase = clockBase(slot),
            .sampleRate = c.sample_rate,
            .format = c.sample_fmt,
            .channelMask = maskOf(layout),
            .channels = layout.nb_channels};
}

// A graph for the inputs as graphInputs describes them. Sample `samplesOut` is where the
// new graph's output continues.
void AudioMixReader::State::buildGraph() {
    std::vector<MixInput> inputs;
    for (std::size_t slot = 0; slot < decoders.size(); ++slot) {
        inputs.push_back(graphInputs[slot]);
    }
    graph = MixGraph::create(inputs, samplesOut);
    if (decoders.size() == 1 && holdsRawFloat(decoders.front()->context().codec_id)) {
        graph->measureNonFiniteAsSilence();
    }
    for (std::size_t slot = 0; slot < ended.size(); ++slot) {
        if (ended[slot]) {
            (void)graph->add(slot, nullptr);
        }
    }
}

int AudioMixReader::State::give(Item item) {
    const auto slot = static_cast<std::size_t>(item.slot);
    if (!item.frame) {
        ended[slot] = true;
        return graph ? graph->add(slot, nullptr) : 0;
    }
    AVFrame& frame = *item.frame;
    if (!normalizeLayout(frame, decoders.size() == 1)) {
        return AVERROR_INVALIDDATA;
    }
    const AVRational timeBase = clockBase(slot);
    if (!graph) {
        for (std::size_t other = 0; other < decoders.size(); ++other) {
            if (graphInputs[other].sampleRate == 0) {
                graphInputs[other] = expectedInput(other);
            }
        }
        graphInputs[slot] = MixInput::of(frame, timeBase);
        buildGraph();
    } else if (!graphInputs[slot].matches(frame)) {
        // The stream changed its format mid-way: finish the graph, then go on in a new one.
        graphInputs[slot] = MixInput::of(frame, timeBase);
        held.push_front(std::move(item));
        rebuild = true;
        for (std::size_t i = 0; i < ended.size(); ++i) {
            if (!ended[i]) {
                (void)graph->add(i, nullptr);
            }
        }
        return 0;
    }
    const int r = graph->add(slot, &frame);
    av_frame_unref(&frame);
    used.push_back(std::move(item.frame));
    return r;
}

std::optional<std::span<const float>> AudioMixReader::nextBuffer() {
    State& s = *m_state;
    {
        std::lock_guard lock{s.mutex};
        s.finished = s.finished || s.stop;
    }
    if (s.finished) {
        return std::nullopt;
    }
    av_frame_unref(s.out.get());
    try {
        for (;;) {
            if (s.graph) {
                const int r = s.graph->pull(s.out.get());
                if (r >= 0) {
                    if (s.out->nb_samples <= 0) {
                        av_frame_unref(s.out.get());
                        continue;
                    }
                    s.samplesOut += s.out->nb_samples;
                    return std::span<const float>{reinterpret_cast<const float*>(s.out->data[0]),
                                                  static_cast<std::size_t>(s.out->nb_samples)};
                }
                // With every input closed the graph owes nothing more, even if it says
                // it wants more input.
                const bool closed = s.rebuild || std::all_of(s.ended.begin(), s.ended.end(),
                                                             [](bool e) { return e; });
                if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && closed)) {
                    s.graph.reset();
                    if (s.rebuild) {
                        s.rebuild = false;
                        s.buildGraph();
                        continue;
                    }
                } else if (r != AVERROR(EAGAIN)) {
                    s.fail(MediaError{media::errorText(r)});
                    return std::nullopt;
                }
            }
            std::optional<Item> item = s.take();
            if (!item) {
                s.finished = true; // cancelled
                return std::nullopt;
            }
            if (item->slot < 0) {
                std::lock_guard lock{s.mutex};
                if (s.decodingError) {
                    s.fail(*s.decodingError);
                    return std::nullopt;
                }
                if (!s.graph) {
                    s.finished = true;
                    return std::nullopt;
                }
                continue;
            }
            if (const int r = s.give(std::move(*item)); r < 0) {
                s.fail(MediaError{media::errorText(r)});
                return std::nullopt;
            }
        }
    } catch (const MediaError& e) {
        s.fail(e);
        return std::nullopt;
    }
}

} // namespace sorvane::media
