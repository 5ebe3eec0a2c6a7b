#include "platform/media/AudioChunks.h"

#include "platform/media/AudioDecoder.h"
#include "platform/media/Check.h"
#include "platform/media/FfmpegPtr.h"
#include "platform/media/MediaError.h"
#include "platform/media/MixGraph.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <numeric>
#include <vector>

namespace sorvane::media {

namespace {

// Before the first sample it feeds the resampler, a chunk's decoder has this long to
// settle (an overlap with the frame before, a bit reservoir, a pre-skip: a few frames);
// the resampler then has at least kResamplerSettle before the chunk's first sample to
// forget its start (its filter is a few milliseconds long).
constexpr double kDecoderSettle = 0.5;          // seconds
constexpr std::int64_t kResamplerSettle = 8000; // output samples, 0.5 s
constexpr double kTail = 1.0;                   // seconds of packets past a chunk's end
// How far the resampler's filter reaches: a chunk feeds it this much sound past its end,
// then drains it, rather than waiting for the output the resampler holds back in blocks.
constexpr std::int64_t kFilterReach = 4000; // output samples, 0.25 s
constexpr double kLateSlack = 1.0;          // as the mix reader's
constexpr int kSilenceFrame = 8192;         // samples, as the mix reader's
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

// Codecs whose decoders depend on no more than a few frames before: a frame's overlap
// with the one before, a bit reservoir, a block size. Adaptive codecs (ADPCM) and
// everything not known here are measured in one pass. So is Vorbis: Ogg stamps its
// packets with times that run a few blocks off the decoded sound, which the one pass
// follows by sample count, and no chunk can tell from its stamps where it stands.
bool settlesQuickly(const AVCodecParameters& par) {
    switch (par.codec_id) {
    case AV_CODEC_ID_AAC:
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_OPUS:
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
        return true;
    default:
        // Plain PCM of any width and order: every sample stands alone.
        return par.codec_id >= AV_CODEC_ID_FIRST_AUDIO && par.codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    }
}

// Output samples per whole period of the rate ratio: an input sample at a multiple of
// it stands exactly for an output sample.
std::int64_t periodOf(int rate) {
    return kMixSampleRate / std::gcd(rate, kMixSampleRate);
}

// `ts` (from the recording's start, in `timeBase`) as an input sample index, to the
// nearest sample, as the mix reader rounds it.
std::optional<std::int64_t> sampleAt(std::int64_t ts, AVRational timeBase, int rate) {
    if (timeBase.num <= 0 || timeBase.den <= 0 || ts > (std::int64_t{1} << 52) ||
        ts < -(std::int64_t{1} << 52)) {
        return std::nullopt;
    }
    return av_rescale_q(ts, timeBase, AVRational{1, rate});
}

} // namespace

// --- chunk --------------------------------------------------------------------------

struct AudioChunk::Packets {
    std::size_t index{0};
    std::int64_t begin{0};
    std::int64_t end{0};
    std::int64_t firstSample{0}; // the output sample the resampler starts on
    bool drain{false};           // the packets reach the end of the stream
    double until{0.0};           // packets up to this time, in seconds, belong here
    std::vector<PacketPtr> packets;
};

AudioChunk::AudioChunk() : m_packets{std::make_unique<Packets>()} {}
AudioChunk::~AudioChunk() = default;
AudioChunk::AudioChunk(AudioChunk&&) noexcept = default;
AudioChunk& AudioChunk::operator=(AudioChunk&&) noexcept = default;

std::size_t AudioChunk::index() const {
    return m_packets->index;
}
std::int64_t AudioChunk::begin() const {
    return m_packets->begin;
}
std::int64_t AudioChunk::end() const {
    return m_packets->end;
}

// --- chunker ------------------------------------------------------------------------

struct AudioChunker::State {
    MediaInput& input;
    const AVStream& stream;
    std::int64_t origin{0}; // the recording's start in the stream's time base
    std::int64_t chunkSamples{0};
    std::int64_t overlapSamples{0};
    std::int64_t period{1};
    PacketPtr packet{av_packet_alloc()};
    std::deque<AudioChunk> open; // collecting packets, oldest first
    std::size_t nextIndex{0};
    bool ended{false};
    bool irregular{false};

    State(MediaInput& in, const AVStream& st) : input{in}, stream{st} {}
    void openChunk();
    // Where chunk `k` starts its resampler, and where its packets start (seconds).
    [[nodiscard]] std::int64_t firstSampleOf(std::size_t k) const;
    [[nodiscard]] double packetStartOf(std::size_t k) const {
        return static_cast<double>(firstSampleOf(k)) / kMixSampleRate - kDecoderSettle;
    }
};

std::int64_t AudioChunker::State::firstSampleOf(std::size_t k) const {
    if (k == 0) {
        return 0;
    }
    const std::int64_t wanted = static_cast<std::int64_t>(k) * chunkSamples - kResamplerSettle;
    return std::max<std::int64_t>(wanted / period * period, 0);
}

void AudioChunker::State::openChunk() {
    AudioChunk chunk;
    AudioChunk::Packets& p = *chunk.m_packets;
    p.index = nextIndex++;
    p.begin = static_cast<std::int64_t>(p.index) * chunkSamples;
    p.end = p.begin + chunkSamples + overlapSamples;
    p.firstSample = firstSampleOf(p.index);
    p.until = static_cast<double>(p.end) / kMixSampleRate + kTail;
    open.push_back(std::move(chunk));
}

AudioChunker::AudioChunker(std::unique_ptr<State> state) : m_state{std::move(state)} {}
AudioChunker::~AudioChunker() = default;

std::unique_ptr<AudioChunker> AudioChunker::create(MediaInput& input, int stream, int chunkSeconds,
                                                   std::int64_t overlapSamples) {
    AVFormatContext* ctx = input.context();
    if (stream < 0 || static_cast<unsigned>(stream) >= ctx->nb_streams || chunkSeconds <= 0 ||
        overlapSamples < 0) {
        return nullptr;
    }
    const AVStream& st = *ctx->streams[stream];
    const AVCodecParameters& par = *st.codecpar;
    if (par.codec_type != AVMEDIA_TYPE_AUDIO || !acceptedRate(par.sample_rate) ||
        !settlesQuickly(par) || st.time_base.num <= 0 || st.time_base.den <= 0) {
        return nullptr;
    }
    auto state = std::make_unique<State>(input, st);
    if (!state->packet) {
        return nullptr;
    }
    const std::int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    state->origin = av_rescale_q(start, AV_TIME_BASE_Q, st.time_base);
    state->chunkSamples = std::int64_t{chunkSeconds} * kMixSampleRate;
    state->overlapSamples = overlapSamples;
    state->period = periodOf(par.sample_rate);
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        ctx->streams[i]->discard =
            static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return std::unique_ptr<AudioChunker>{new AudioChunker{std::move(state)}};
}

bool AudioChunker::irregular() const {
    return m_state->irregular;
}

bool AudioChunker::drawsNoise() const {
    return m_state->stream.codecpar->codec_id == AV_CODEC_ID_AAC;
}

std::optional<AudioChunk> AudioChunker::next() {
    State& s = *m_state;
    const auto handOut = [&s] {
        AudioChunk chunk = std::move(s.open.front());
        s.open.pop_front();
        return chunk;
    };
    while (!s.irregular) {
        if (s.ended) {
            if (s.open.empty()) {
                return std::nullopt;
            }
            return handOut();
        }
        const int r = s.input.readPacket(s.packet.get());
        if (r == AVERROR_EOF) {
            s.ended = true;
            // What is still collecting reaches the end; the newest one holds the end.
            for (AudioChunk& chunk : s.open) {
                chunk.m_packets->drain = true;
            }
            if (!s.open.empty()) {
                s.open.back().m_packets->end = kNoEnd;
            }
            continue;
        }
        if (r < 0) {
            s.irregular = true; // the one pass finds out how bad it is
            break;
        }
        if (s.packet->stream_index != s.stream.index) {
            av_packet_unref(s.packet.get());
            continue;
        }
        const std::int64_t ts = s.packet->pts != AV_NOPTS_VALUE ? s.packet->pts : s.packet->dts;
        std::int64_t fromStart = 0;
        if (ts == AV_NOPTS_VALUE || __builtin_sub_overflow(ts, s.origin, &fromStart)) {
            s.irregular = true;
            break;
        }
        const double t = static_cast<double>(fromStart) * av_q2d(s.stream.time_base);
        const double recording = s.input.duration();
        if (!std::isfinite(t) || !std::isfinite(recording) || t > recording + kLateSlack) {
            s.irregular = true;
            break;
        }
        // Chunk 0 takes everything from the first packet on; later ones from their pre-roll.
        if (s.nextIndex == 0) {
            s.openChunk();
        }
        while (t >= s.packetStartOf(s.nextIndex)) {
            s.openChunk();
        }
        for (AudioChunk& chunk : s.open) {
            if (t <= chunk.m_packets->until) {
                PacketPtr copy{av_packet_clone(s.packet.get())};
                if (!copy) {
                    s.irregular = true;
                    break;
                }
                chunk.m_packets->packets.push_back(std::move(copy));
            }
        }
        av_packet_unref(s.packet.get());
        if (s.open.front().m_packets->until < t) {
            return handOut();
        }
    }
    s.open.clear();
    return std::nullopt;
}

// --- reader -------------------------------------------------------------------------

struct AudioChunkReader::State {
    std::size_t index{0};
    std::vector<PacketPtr> packets;
    std::size_t nextPacket{0};
    std::unique_ptr<AudioDecoder> decoder;
    AVRational timeBase{1, 1};
    int rate{0};
    std::int64_t origin{0};
    double recording{0.0};
    std::int64_t begin{0};
    std::int64_t end{0};
    bool fromStart{false};
    bool drain{false};
    std::int64_t firstSample{0}; // the output sample the resampler starts on
    std::int64_t feedFrom{0};    // the input sample that stands for it
    std::int64_t feedTo{0};      // enough input for the chunk's last sample
    std::optional<std::int64_t> nextIn;
    std::unique_ptr<MixGraph> graph;
    MixInput graphInput;
    FramePtr frame{av_frame_alloc()};
    FramePtr part{av_frame_alloc()};
    FramePtr out{av_frame_alloc()};
    std::int64_t produced{0}; // the output sample the next graph frame starts on
    bool graphClosed{false};
    bool irregular{false};
    bool failed{false};
    bool finished{false};
    std::atomic<bool> cancelled{false};
    double soundEnd{0.0};
    std::optional<MediaError> error;

    // 0 when a frame was given to the graph or input ended, else an AVERROR.
    int feed();
    // Hands the decoded `frame` on; false when it cannot be placed exactly.
    bool place(AVFrame& decoded);
    // Hands `frame` (whose pts is set) to the graph, which it opens on the first one.
    bool give(AVFrame& frame);
    // Hands silence shaped like `like` from nextIn up to `to`.
    bool giveSilence(const AVFrame& like, std::int64_t to);
    // `part` made the samples of `whole` from `skip` on.
    bool takeTail(const AVFrame& whole, int skip);
    void fail(MediaError why) {
        failed = true;
        error = std::move(why);
    }
};

std::unique_ptr<AudioChunkReader> AudioChunker::reader(AudioChunk chunk) const {
    const State& s = *m_state;
    auto state = std::make_unique<AudioChunkReader::State>();
    AudioChunk::Packets& p = *chunk.m_packets;
    state->index = p.index;
    state->packets = std::move(p.packets);
    state->decoder = AudioDecoder::open(&s.stream);
    state->timeBase = s.stream.time_base;
    state->rate = s.stream.codecpar->sample_rate;
    state->origin = s.origin;
    state->recording = s.input.duration();
    state->begin = p.begin;
    state->end = p.end;
    state->fromStart = p.index == 0;
    state->drain = p.drain;
    state->firstSample = p.firstSample;
    // Exact: firstSample is a whole number of periods of the two rates.
    state->feedFrom = p.firstSample * state->rate / kMixSampleRate;
    state->feedTo =
        p.end == kNoEnd ? kNoEnd : av_rescale(p.end + kFilterReach, state->rate, kMixSampleRate);
    state->produced = state->firstSample;
    if (!state->frame || !state->part || !state->out) {
        fail(AVERROR(ENOMEM));
    }
    return std::unique_ptr<AudioChunkReader>{new AudioChunkReader{std::move(state)}};
}

AudioChunkReader::AudioChunkReader(std::unique_ptr<State> state) : m_state{std::move(state)} {}
AudioChunkReader::~AudioChunkReader() = default;

bool AudioChunkReader::failed() const {
    return m_state->failed;
}
std::optional<MediaError> AudioChunkReader::error() const {
    return m_state->error;
}
void AudioChunkReader::cancelReading() {
    m_state->cancelled.store(true);
}
std::size_t AudioChunkReader::chunkIndex() const {
    return m_state->index;
}
bool AudioChunkReader::irregular() const {
    return m_state->irregular;
}
double AudioChunkReader::soundEnd() const {
    return m_state->soundEnd;
}

bool AudioChunkReader::State::takeTail(const AVFrame& whole, int skip) {
    av_frame_unref(part.get());
    part->format = whole.format;
    part->sample_rate = whole.sample_rate;
    part->nb_samples = whole.nb_samples - skip;
    return av_channel_layout_copy(&part->ch_layout, &whole.ch_layout) >= 0 &&
           av_frame_get_buffer(part.get(), 0) >= 0 &&
           av_samples_copy(part->extended_data, whole.extended_data, 0, skip, part->nb_samples,
                           whole.ch_layout.nb_channels,
                           static_cast<AVSampleFormat>(whole.format)) >= 0;
}

bool AudioChunkReader::State::give(AVFrame& given) {
    if (!normalizeLayout(given)) {
        return false;
    }
    if (!graph) {
        // Counted in input samples, the timestamps are exact whatever the stream's base.
        graphInput = MixInput::of(given, AVRational{1, rate});
        graph = MixGraph::create({graphInput}, firstSample);
    } else if (!graphInput.matches(given)) {
        return false; // a change of format mid-way: the one pass rebuilds its graph
    }
    nextIn = given.pts + given.nb_samples;
    const int r = graph->add(0, &given);
    av_frame_unref(&given);
    return r >= 0;
}

bool AudioChunkReader::State::giveSilence(const AVFrame& like, std::int64_t to) {
    std::int64_t at = nextIn.value_or(feedFrom);
    while (at < to) {
        av_frame_unref(part.get());
        part->format = like.format;
        part->sample_rate = like.sample_rate;
        part->nb_samples = static_cast<int>(std::min<std::int64_t>(to - at, kSilenceFrame));
        if (av_channel_layout_copy(&part->ch_layout, &like.ch_layout) < 0 ||
            av_frame_get_buffer(part.get(), 0) < 0) {
            return false;
        }
        av_samples_set_silence(part->extended_data, 0, part->nb_samples,
                               part->ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(like.format));
        part->pts = at;
        at += part->nb_samples;
        if (!give(*part)) {
            return false;
        }
    }
    return true;
}

bool AudioChunkReader::State::place(AVFrame& decoded) {
    if (decoded.best_effort_timestamp == AV_NOPTS_VALUE || decoded.sample_rate != rate) {
        return false;
    }
    std::int64_t fromStartTs = 0;
    if (__builtin_sub_overflow(decoded.best_effort_timestamp, origin, &fromStartTs)) {
        return false;
    }
    const std::optional<std::int64_t> at = sampleAt(fromStartTs, timeBase, rate);
    if (!at) {
        return false;
    }
    const std::int64_t count = decoded.nb_samples;
    if (static_cast<double>(*at) / rate > recording + kLateSlack) {
        return false; // the one pass drops such sound; not worth following here
    }
    soundEnd = std::max(soundEnd, static_cast<double>(*at + count) / rate);
    if (nextIn) {
        if (*at != *nextIn) {
            return false; // a gap or an overlap: the one pass places it by its count
        }
        decoded.pts = *at;
        return give(decoded);
    }
    // The first sound fed: what lies before the start point is the decoder settling (or,
    // at the recording's start, sound stamped before it, which the one pass drops too).
    if (*at + count <= feedFrom) {
        return true;
    }
    if (*at > feedFrom) {
        // A track that starts late is padded from the recording's start, as in one pass;
        // a hole where a later chunk should start means the packets do not run on.
        if (!fromStart || !giveSilence(decoded, *at)) {
            return false;
        }
        decoded.pts = *at;
        return give(decoded);
    }
    const int skip = static_cast<int>(feedFrom - *at);
    if (skip == 0) {
        decoded.pts = *at;
        return give(decoded);
    }
    if (!takeTail(decoded, skip)) {
        return false;
    }
    part->pts = feedFrom;
    return give(*part);
}

int AudioChunkReader::State::feed() {
    if (graph && nextIn && *nextIn >= feedTo) {
        graphClosed = true;
        return graph->add(0, nullptr);
    }
    for (;;) {
        const int r = decoder->receive(frame.get());
        if (r >= 0) {
            if (frame->nb_samples <= 0) {
                av_frame_unref(frame.get());
                continue;
            }
            const bool placed = place(*frame);
            av_frame_unref(frame.get());
            if (!placed) {
                irregular = true;
                return AVERROR_INVALIDDATA;
            }
            return 0;
        }
        if (r == AVERROR_EOF) {
            graphClosed = true;
            return graph ? graph->add(0, nullptr) : 0;
        }
        if (r != AVERROR(EAGAIN)) {
            if (fromStart || nextIn) {
                irregular = true; // a damaged frame where the chunk counts
                return r;
            }
            continue; // still settling
        }
        if (nextPacket < packets.size()) {
            const int sent = decoder->send(packets[nextPacket].get());
            packets[nextPacket].reset();
            ++nextPacket;
            if (sent < 0 && sent != AVERROR(EAGAIN) && (fromStart || nextIn)) {
                irregular = true;
                return sent;
            }
            continue;
        }
        if (!drain) {
            irregular = true; // the packets stop before the chunk does
            return AVERROR_INVALIDDATA;
        }
        if (decoder->send(nullptr) < 0) {
            graphClosed = true;
            return graph ? graph->add(0, nullptr) : 0;
        }
    }
}

std::optional<std::span<const float>> AudioChunkReader::nextBuffer() {
    State& s = *m_state;
    av_frame_unref(s.out.get());
    try {
        while (!s.finished && !s.irregular && !s.failed && !s.cancelled.load()) {
            if (s.produced >= s.end) {
                s.finished = true;
                break;
            }
            if (s.graph) {
                const int r = s.graph->pull(s.out.get());
                if (r >= 0) {
                    const std::int64_t from = s.produced;
                    const std::int64_t n = s.out->nb_samples;
                    s.produced += n;
                    const std::int64_t lo = std::max(from, s.begin);
                    const std::int64_t hi = std::min(from + n, s.end);
                    if (lo < hi) {
                        return std::span<const float>{
                            reinterpret_cast<const float*>(s.out->data[0]) + (lo - from),
                            static_cast<std::size_t>(hi - lo)};
                    }
                    av_frame_unref(s.out.get());
                    continue;
                }
                if (r == AVERROR_EOF || (r == AVERROR(EAGAIN) && s.graphClosed)) {
                    s.finished = true;
                    break;
                }
                if (r != AVERROR(EAGAIN)) {
                    s.fail(MediaError{media::errorText(r)});
                    break;
                }
            } else if (s.graphClosed) {
                s.finished = true; // nothing was ever decoded here
                break;
            }
            if (const int r = s.feed(); r < 0 && !s.irregular) {
                s.fail(MediaError{media::errorText(r)});
            }
        }
    } catch (const MediaError& e) {
        s.fail(e);
    }
    return std::nullopt;
}

} // namespace sorvane::media
