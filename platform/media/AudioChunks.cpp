#include "platform/media/AudioChunks.h"

#include "platform/media/AudioDecoder.h"
#include "platform/media/Check.h"
#include "platform/media/FfmpegPtr.h"
#include "platform/media/FiniteSample.h"
#include "platform/media/MediaError.h"
#include "platform/media/MixGraph.h"
#include "platform/media/PacketSamples.h"
#include "platform/media/SampleClock.h"

extern "C" {
#include <libavcodec/vorbis_parser.h>
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <atomic>
#include <cmath>
#include <deque>
#include <limits>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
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
// Vorbis: how many packets a chunk may start later than planned (see decidePackets).
constexpr std::size_t kMostSkippedPackets = 8;
// How far the resampler's filter reaches: a chunk feeds it this much sound past its end,
// then drains it, rather than waiting for the output the resampler holds back in blocks.
constexpr std::int64_t kFilterReach = 4000; // output samples, 0.25 s
constexpr double kLateSlack = 1.0;          // as the mix reader's
constexpr int kSilenceFrame = 8192;         // samples, as the mix reader's
constexpr std::int64_t kNoEnd = std::numeric_limits<std::int64_t>::max();

// The elements of a frame of `channels` channels in the standard channel configurations:
// single channels (SCE), pairs (CPE) and the low-frequency channel (LFE), in order.
enum class Element : unsigned { single = 0, pair = 1, lowFrequency = 3 };
std::optional<std::vector<Element>> elementsOf(int channels) {
    using enum Element;
    switch (channels) {
    case 1:
        return std::vector{single};
    case 2:
        return std::vector{pair};
    case 3:
        return std::vector{single, pair};
    case 4:
        return std::vector{single, pair, single};
    case 5:
        return std::vector{single, pair, pair};
    case 6:
        return std::vector{single, pair, pair, lowFrequency};
    case 8:
        return std::vector{single, pair, pair, pair, lowFrequency};
    default:
        return std::nullopt;
    }
}

// Codecs whose decoders depend on no more than a few frames before: a frame's overlap
// with the one before, a bit reservoir, a block size. Adaptive codecs (ADPCM) and
// everything not known here are measured in one pass. Vorbis overlaps a block with the
// one before only; its blocks vary in length, and the chunker counts them with FFmpeg's
// Vorbis parser (VorbisCount below). Plain AAC settles within a frame, except where the
// encoder coded bands as noise (perceptual noise substitution, which FFmpeg's own
// encoder does by default): the decoder fills them from one random generator that runs
// through the whole stream, so a decoder started mid-way draws other noise of the same
// energy (in an hour of speech some quiet levels came out more than half a decibel off
// the one pass). Each AAC chunk therefore checks afterwards, with the noise probe below,
// that its decoder drew no noise at all; where one did, the one pass measures instead.
// AAC with SBR fills its bands from a running noise table too and is measured in one
// pass.
bool settlesQuickly(const AVCodecParameters& par) {
    switch (par.codec_id) {
    case AV_CODEC_ID_MP3:
    case AV_CODEC_ID_MP2:
    case AV_CODEC_ID_OPUS:
    case AV_CODEC_ID_FLAC:
    case AV_CODEC_ID_ALAC:
    case AV_CODEC_ID_AC3:
    case AV_CODEC_ID_EAC3:
    case AV_CODEC_ID_VORBIS:
        return true;
    case AV_CODEC_ID_AAC:
        // The probe below is written for plain AAC in the standard channel configurations.
        return par.profile == FF_PROFILE_AAC_LOW && elementsOf(par.ch_layout.nb_channels);
    default:
        // Plain PCM of any width and order: every sample stands alone.
        return par.codec_id >= AV_CODEC_ID_FIRST_AUDIO && par.codec_id < AV_CODEC_ID_ADPCM_IMA_QT;
    }
}

// How many samples `packet` decodes into, as the one pass counts them (see
// PacketSamples.h): whatever duration the container gives the packet, for Matroska stamps
// to the millisecond, and a sample table may round durations so that the stamps stay on
// time while the sound does not. Only where the packet cannot tell is that duration taken.
std::int64_t decodedLength(const AVStream& stream, const AVPacket& packet) {
    if (const std::int64_t counted = packetSamples(*stream.codecpar, packet); counted > 0) {
        return counted;
    }
    return av_rescale_q(packet.duration, stream.time_base,
                        AVRational{1, stream.codecpar->sample_rate});
}

// The samples Vorbis packets decode into, in stream order: half of each of two blocks
// that overlap, the packet's own and the one before, whose lengths the stream header's
// modes give. Matroska's packet durations are whole milliseconds and cannot say it. The
// decoder gives nothing for a stream's first packet (it has no block before it to overlap).
class VorbisCount {
public:
    // None where the stream's header cannot be read.
    [[nodiscard]] static std::optional<VorbisCount> of(const AVCodecParameters& par) {
        if (par.codec_id != AV_CODEC_ID_VORBIS || par.extradata == nullptr) {
            return std::nullopt;
        }
        VorbisCount count;
        count.m_parser.reset(av_vorbis_parse_init(par.extradata, par.extradata_size));
        if (!count.m_parser) {
            return std::nullopt;
        }
        return count;
    }

    // The samples `packet` decodes into; a header packet, or one the parser refuses,
    // none (the caller then takes the packet's stamped duration).
    [[nodiscard]] std::int64_t next(const AVPacket& packet) {
        int flags = 0;
        const int samples =
            av_vorbis_parse_frame_flags(m_parser.get(), packet.data, packet.size, &flags);
        if (samples <= 0 || flags != 0) {
            return 0;
        }
        return std::exchange(m_first, false) ? kNothing : samples;
    }

    // What next() says of a packet that decodes into no samples.
    static constexpr std::int64_t kNothing = -1;

private:
    struct Free {
        void operator()(AVVorbisParseContext* p) const { av_vorbis_parse_free(&p); }
    };
    std::unique_ptr<AVVorbisParseContext, Free> m_parser;
    bool m_first{true};
};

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

// The noise probe: two AAC frames of the stream's channel elements whose only band, in
// the first element, is coded as noise. After a flush, which clears everything a
// decoder carries from frame to frame but its noise generator, the second frame decodes
// to the same samples as from a new decoder exactly when the generator stands where it
// started: when the frames decoded before it drew no noise.
void putBits(std::vector<std::uint8_t>& bytes, int& bitCount, unsigned value, int width) {
    for (int i = width - 1; i >= 0; --i) {
        if (bitCount % 8 == 0) {
            bytes.push_back(0);
        }
        if (((value >> i) & 1U) != 0) {
            bytes.back() = static_cast<std::uint8_t>(bytes.back() | (0x80U >> (bitCount % 8)));
        }
        ++bitCount;
    }
}

// Of several channels, only the first element carries the noise band; the others are
// silent (no bands at all).
std::vector<std::uint8_t> noiseProbeFrame(int channels) {
    std::vector<std::uint8_t> bytes;
    int bits = 0;
    const auto put = [&](unsigned value, int width) { putBits(bytes, bits, value, width); };
    const auto channelStream = [&](bool noise) {
        put(100, 8);           // global gain
        put(0, 1);             // reserved
        put(0, 2);             // one long window
        put(0, 1);             // sine window
        put(noise ? 1 : 0, 6); // one scale factor band, or none
        put(0, 1);             // no prediction
        if (noise) {
            put(13, 4);       // a section of noise...
            put(1, 5);        // ...one band long
            put(256 + 40, 9); // its energy
        }
        put(0, 1), put(0, 1), put(0, 1); // no pulses, noise shaping or gain control
    };
    unsigned tags[4] = {};
    bool first = true;
    for (const Element element : elementsOf(channels).value_or(std::vector<Element>{})) {
        const auto kind = static_cast<unsigned>(element);
        put(kind, 3);
        put(tags[kind]++, 4);
        if (element == Element::pair) {
            put(0, 1); // each channel its own window
            channelStream(first);
            channelStream(first);
        } else {
            channelStream(first);
        }
        first = false;
    }
    put(7, 3); // end
    return bytes;
}

// Flushes `decoder` and decodes the probe twice; the samples of the second frame, or none
// when the decoder does not take it.
std::optional<std::vector<float>> decodeNoiseProbe(AudioDecoder& decoder,
                                                   const std::vector<std::uint8_t>& frame) {
    decoder.flush();
    PacketPtr packet{av_packet_alloc()};
    FramePtr decoded{av_frame_alloc()};
    if (!packet || !decoded) {
        return std::nullopt;
    }
    std::vector<float> samples;
    for (int round = 0; round < 2; ++round) {
        if (av_new_packet(packet.get(), static_cast<int>(frame.size())) < 0) {
            return std::nullopt;
        }
        std::copy(frame.begin(), frame.end(), packet->data);
        const int sent = decoder.send(packet.get());
        av_packet_unref(packet.get());
        if (sent < 0 || decoder.receive(decoded.get()) < 0) {
            return std::nullopt;
        }
        if (round == 1 && decoded->format == AV_SAMPLE_FMT_FLTP) {
            for (int ch = 0; ch < decoded->ch_layout.nb_channels; ++ch) {
                const auto* data = reinterpret_cast<const float*>(decoded->extended_data[ch]);
                samples.insert(samples.end(), data, data + decoded->nb_samples);
            }
        }
        av_frame_unref(decoded.get());
    }
    const bool heard =
        std::any_of(samples.begin(), samples.end(), [](float x) { return x != 0.0f; });
    if (!heard) {
        return std::nullopt;
    }
    return samples;
}

struct NoiseProbe {
    std::vector<std::uint8_t> frame;
    std::vector<float> fresh; // what a new decoder makes of it
};

// How much of the start of an AAC stream is decoded, before any chunk is measured, to see
// whether its encoder coded bands as noise: an encoder that does mostly does so within
// seconds of speech, and the one pass then measures without a round of chunks first.
constexpr double kScoutSeconds = 10.0;

// Whether decoding the first kScoutSeconds of `packets` (the stream's first) draws noise.
bool drawsNoiseEarly(const AVStream& stream, const std::vector<PacketPtr>& packets,
                     const NoiseProbe& probe) {
    try {
        const std::unique_ptr<AudioDecoder> decoder = AudioDecoder::open(&stream);
        FramePtr frame{av_frame_alloc()};
        if (!frame) {
            return true;
        }
        const int frameSize = stream.codecpar->frame_size > 0 ? stream.codecpar->frame_size : 1024;
        const auto scouted = std::min(
            packets.size(),
            static_cast<std::size_t>(kScoutSeconds * stream.codecpar->sample_rate / frameSize) + 1);
        for (std::size_t i = 0; i < scouted; ++i) {
            if (packets[i]->size <= 0) {
                continue;
            }
            (void)decoder->send(packets[i].get());
            while (decoder->receive(frame.get()) >= 0) {
                av_frame_unref(frame.get());
            }
        }
        return decodeNoiseProbe(*decoder, probe.frame) != probe.fresh;
    } catch (const MediaError&) {
        return true;
    }
}

} // namespace

// --- chunk --------------------------------------------------------------------------

struct AudioChunk::Packets {
    std::size_t index{0};
    std::int64_t begin{0};
    std::int64_t end{0};
    std::int64_t firstSample{0}; // the output sample the resampler starts on
    std::int64_t shift{0};       // how far its stamps lie from the one pass's count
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
    // The one pass's count, foreseen from the packets' stamps and durations: where it
    // puts the first packet of each chunk, against that packet's stamp.
    SampleClock packetClock{0, 0};
    struct Pending {
        std::int64_t stamp{0};
        std::vector<std::size_t> starts; // the chunks whose packets start here
    };
    std::deque<Pending> pending;
    std::vector<std::int64_t> shifts; // per chunk
    bool foreseeable{true};           // every packet has a duration
    std::optional<VorbisCount> vorbis;
    // Vorbis: the chunks whose packets started with the packet before. A decoder started
    // on a packet gives nothing for it, so a chunk's sound starts with its second packet,
    // and that packet's stamp is the one to hold against the one pass's count.
    std::vector<std::size_t> startsBefore;
    // Vorbis: Ogg stamps a packet here and there a few blocks off its sound, and a chunk
    // whose first sound such a packet holds would count from a wrong start. A chunk's
    // first packet stands only once the packet after it lies as far from the count (give
    // or take the clock's jitter); until then its chunks are `unconfirmed`, and each time
    // it does not stand they start a packet later (`skips`, per chunk: packets left out
    // at its start).
    std::vector<std::size_t> unconfirmed;
    std::int64_t unconfirmedShift{0};
    std::vector<std::size_t> skips;

    // For AAC: the probe every chunk but the first checks its decoder with.
    std::shared_ptr<const NoiseProbe> noiseProbe;

    State(MediaInput& in, const AVStream& st) : input{in}, stream{st} {}
    void decidePackets();
    void openChunk();
    // Where chunk `k` starts its resampler, and where its packets start (seconds).
    [[nodiscard]] std::int64_t firstSampleOf(std::size_t k) const;
    [[nodiscard]] double packetStartOf(std::size_t k) const {
        return static_cast<double>(firstSampleOf(k)) / kMixSampleRate - kDecoderSettle;
    }
};

void AudioChunker::State::decidePackets() {
    while (const std::optional<std::int64_t> position = packetClock.next()) {
        const std::int64_t shift = pending.front().stamp - *position;
        std::vector<std::size_t> starts = std::move(pending.front().starts);
        pending.pop_front();
        if (vorbis) {
            const bool stands = std::abs(shift - unconfirmedShift) <= packetClock.tolerance();
            for (const std::size_t chunk : unconfirmed) {
                if (!stands && skips[chunk] < kMostSkippedPackets) {
                    ++skips[chunk];
                    starts.push_back(chunk);
                }
            }
            unconfirmed = starts;
            unconfirmedShift = shift;
        }
        for (const std::size_t chunk : starts) {
            shifts[chunk] = shift;
        }
    }
}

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
    shifts.push_back(0);
    skips.push_back(0);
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
    if (par.codec_id == AV_CODEC_ID_AAC) {
        auto probe = std::make_shared<NoiseProbe>();
        probe->frame = noiseProbeFrame(par.ch_layout.nb_channels);
        try {
            const std::unique_ptr<AudioDecoder> decoder = AudioDecoder::open(&st);
            std::optional<std::vector<float>> fresh = decodeNoiseProbe(*decoder, probe->frame);
            if (!fresh) {
                return nullptr; // a decoder that cannot tell
            }
            probe->fresh = std::move(*fresh);
        } catch (const MediaError&) {
            return nullptr;
        }
        state->noiseProbe = std::move(probe);
    }
    const std::int64_t start = ctx->start_time != AV_NOPTS_VALUE ? ctx->start_time : 0;
    state->origin = av_rescale_q(start, AV_TIME_BASE_Q, st.time_base);
    state->chunkSamples = std::int64_t{chunkSeconds} * kMixSampleRate;
    state->overlapSamples = overlapSamples;
    state->period = periodOf(par.sample_rate);
    std::optional<std::int64_t> declared;
    std::int64_t fromStart = 0;
    if (st.start_time != AV_NOPTS_VALUE &&
        !__builtin_sub_overflow(st.start_time, state->origin, &fromStart)) {
        declared = av_rescale_q(fromStart, st.time_base, AVRational{1, par.sample_rate});
    }
    state->packetClock =
        SampleClock::forStream(st.time_base.num, st.time_base.den, par.sample_rate, declared);
    state->vorbis = VorbisCount::of(par);
    if (par.codec_id == AV_CODEC_ID_VORBIS && !state->vorbis) {
        return nullptr;
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        ctx->streams[i]->discard =
            static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    return std::unique_ptr<AudioChunker>{new AudioChunker{std::move(state)}};
}

bool AudioChunker::irregular() const {
    return m_state->irregular;
}

std::optional<AudioChunk> AudioChunker::next() {
    State& s = *m_state;
    const auto handOut = [&s]() -> std::optional<AudioChunk> {
        AudioChunk chunk = std::move(s.open.front());
        s.open.pop_front();
        if (s.noiseProbe && chunk.m_packets->index == 0 &&
            drawsNoiseEarly(s.stream, chunk.m_packets->packets, *s.noiseProbe)) {
            s.irregular = true; // measured in one pass
            s.open.clear();
            return std::nullopt;
        }
        // A start the count has not decided yet is taken as its stamp says; the join
        // with the chunk before tells whether that was right.
        if (s.foreseeable && chunk.m_packets->index > 0) {
            chunk.m_packets->shift = s.shifts[chunk.m_packets->index];
            std::vector<PacketPtr>& packets = chunk.m_packets->packets;
            const std::size_t skipped = std::min(s.skips[chunk.m_packets->index], packets.size());
            packets.erase(packets.begin(), packets.begin() + static_cast<std::ptrdiff_t>(skipped));
        }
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
            s.packetClock.finish();
            s.decidePackets();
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
        State::Pending here{.stamp = av_rescale_q(fromStart, s.stream.time_base,
                                                  AVRational{1, s.stream.codecpar->sample_rate}),
                            .starts = {}};
        if (s.nextIndex == 0) {
            s.openChunk();
        }
        while (t >= s.packetStartOf(s.nextIndex)) {
            here.starts.push_back(s.nextIndex);
            s.openChunk();
        }
        if (s.vorbis) {
            std::swap(here.starts, s.startsBefore);
        }
        std::int64_t length = s.vorbis ? s.vorbis->next(*s.packet) : 0;
        if (length == 0) {
            length = decodedLength(s.stream, *s.packet);
        }
        s.foreseeable = s.foreseeable && length != 0;
        // A packet the decoder gives no samples for is not where the one pass places any.
        if (s.foreseeable && length > 0) {
            s.packetClock.offer(here.stamp, length);
            s.pending.push_back(std::move(here));
            s.decidePackets();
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
    std::size_t released{0}; // packets before this one have been given up
    std::unique_ptr<AudioDecoder> decoder;
    std::shared_ptr<const NoiseProbe> noiseProbe; // a decoder whose noise must not have run
    AVRational timeBase{1, 1};
    int rate{0};
    bool rawFloat{false}; // see holdsRawFloat
    std::int64_t origin{0};
    double recording{0.0};
    std::int64_t begin{0};
    std::int64_t end{0};
    bool fromStart{false};
    bool drain{false};
    std::int64_t firstSample{0}; // the output sample the resampler starts on
    std::int64_t feedFrom{0};    // the input sample that stands for it
    std::int64_t feedTo{0};      // enough input for the chunk's last sample
    std::int64_t shift{0};       // stamp less the one pass's count, at the chunk's start
    // Where the sound is placed: by the clock the one pass uses, from this chunk's first
    // decoded run on. `placed` is where the sound handed to the resampler ends.
    SampleClock clock{0, 0};
    std::deque<FramePtr> waiting; // decoded, not yet placed by the clock
    std::deque<std::int64_t> waitingStamps;
    std::int64_t placed{0};
    std::int64_t offeredEnd{0}; // where the last run offered ends by its stamp
    bool clockFinished{false};
    // The places of the runs the neighbouring chunks decode too.
    std::int64_t headUntil{0};
    std::int64_t tailFrom{0};
    std::vector<RunPlace> head;
    std::vector<RunPlace> tail;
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

    // 0 when sound was given to the graph or input ended, else an AVERROR.
    int feed();
    // Offers the decoded `frame` to the clock; false when it cannot be followed here.
    bool offer(AVFrame& decoded);
    // Places every run the clock has decided; false when one cannot be handed on.
    bool placeDecided();
    // Places `run` at `position` as the one pass does: after silence up to there, or
    // without the samples that overlap the sound placed before.
    bool placeAt(std::int64_t position, AVFrame& run);
    // Ends the sound: the clock decides the rest, and the graph is drained.
    int close();
    // Hands `frame` (whose pts is set) to the graph, which it opens on the first one.
    bool give(AVFrame& frame);
    // Hands silence shaped like `like` from `placed` up to `to`.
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
    const int rate = s.stream.codecpar->sample_rate;
    state->index = p.index;
    state->packets = std::move(p.packets);
    state->decoder = AudioDecoder::open(&s.stream);
    // The first chunk decodes from the start, as the one pass does.
    if (p.index > 0) {
        state->noiseProbe = s.noiseProbe;
    }
    state->timeBase = s.stream.time_base;
    state->rate = rate;
    state->rawFloat = holdsRawFloat(s.stream.codecpar->codec_id);
    state->origin = s.origin;
    state->recording = s.input.duration();
    state->begin = p.begin;
    state->end = p.end;
    state->fromStart = p.index == 0;
    state->drain = p.drain;
    state->firstSample = p.firstSample;
    // Exact: firstSample is a whole number of periods of the two rates.
    state->feedFrom = p.firstSample * rate / kMixSampleRate;
    state->feedTo =
        p.end == kNoEnd ? kNoEnd : av_rescale(p.end + kFilterReach, rate, kMixSampleRate);
    state->placed = state->feedFrom;
    state->shift = p.shift;
    // Only the first chunk knows where the container says the track starts; a later one
    // starts its count on its first run's stamp, which its join with the chunk before
    // then checks against that chunk's count.
    std::optional<std::int64_t> declared;
    std::int64_t fromStart = 0;
    if (p.index == 0 && s.stream.start_time != AV_NOPTS_VALUE &&
        !__builtin_sub_overflow(s.stream.start_time, s.origin, &fromStart)) {
        declared = av_rescale_q(fromStart, s.stream.time_base, AVRational{1, rate});
    }
    state->clock =
        SampleClock::forStream(s.stream.time_base.num, s.stream.time_base.den, rate, declared);
    // The chunk before decodes up to this chunk's begin plus the overlap and the filter's
    // reach; the next one from its pre-roll on (less a margin for the first frame).
    state->headUntil = av_rescale(p.begin + s.overlapSamples + kFilterReach, rate, kMixSampleRate);
    const double nextStart = s.packetStartOf(p.index + 1) - kDecoderSettle;
    state->tailFrom = static_cast<std::int64_t>(std::floor(nextStart * rate));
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
AudioChunk AudioChunkReader::releaseDecodedPackets() {
    State& s = *m_state;
    AudioChunk spent;
    spent.m_packets->index = s.index;
    spent.m_packets->packets.reserve(s.nextPacket - s.released);
    for (; s.released < s.nextPacket; ++s.released) {
        spent.m_packets->packets.push_back(std::move(s.packets[s.released]));
    }
    return spent;
}
bool AudioChunkReader::irregular() const {
    return m_state->irregular;
}
double AudioChunkReader::soundEnd() const {
    return m_state->soundEnd;
}
const std::vector<RunPlace>& AudioChunkReader::head() const {
    return m_state->head;
}
const std::vector<RunPlace>& AudioChunkReader::tail() const {
    return m_state->tail;
}

bool placesAgree(const std::vector<RunPlace>& tail, const std::vector<RunPlace>& head) {
    // The later chunk's first runs may be cut short (a decoder started mid-way drops
    // what it cannot make whole): the comparison starts at its first run the earlier
    // chunk has too, and goes on as far as both have runs.
    for (auto from = head.begin(); from != head.end(); ++from) {
        const auto same = std::find_if(tail.begin(), tail.end(), [&](const RunPlace& run) {
            return run.stamp == from->stamp;
        });
        if (same == tail.end()) {
            continue;
        }
        const auto common = std::min(tail.end() - same, head.end() - from);
        return std::equal(from, from + common, same);
    }
    return false;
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
    if (!normalizeLayout(given, true)) {
        return false;
    }
    if (!graph) {
        // Counted in input samples, the timestamps are exact whatever the stream's base.
        graphInput = MixInput::of(given, AVRational{1, rate});
        graph = MixGraph::create({graphInput}, firstSample);
        if (rawFloat) {
            graph->measureNonFiniteAsSilence();
        }
    } else if (!graphInput.matches(given)) {
        return false; // a change of format mid-way: the one pass rebuilds its graph
    }
    const int r = graph->add(0, &given);
    av_frame_unref(&given);
    return r >= 0;
}

bool AudioChunkReader::State::giveSilence(const AVFrame& like, std::int64_t to) {
    while (placed < to) {
        av_frame_unref(part.get());
        part->format = like.format;
        part->sample_rate = like.sample_rate;
        part->nb_samples = static_cast<int>(std::min<std::int64_t>(to - placed, kSilenceFrame));
        if (av_channel_layout_copy(&part->ch_layout, &like.ch_layout) < 0 ||
            av_frame_get_buffer(part.get(), 0) < 0) {
            return false;
        }
        av_samples_set_silence(part->extended_data, 0, part->nb_samples,
                               part->ch_layout.nb_channels,
                               static_cast<AVSampleFormat>(like.format));
        part->pts = placed;
        placed += part->nb_samples;
        if (!give(*part)) {
            return false;
        }
    }
    return true;
}

bool AudioChunkReader::State::offer(AVFrame& decoded) {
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
    offeredEnd = *at + count;
    FramePtr owned{av_frame_alloc()};
    if (!owned) {
        return false;
    }
    av_frame_move_ref(owned.get(), &decoded);
    // Counted from where the one pass has the chunk's first run, not from its stamp: the
    // stamps may lie a sample or two off the count, which the one pass takes for jitter.
    clock.offer(*at - shift, count);
    waiting.push_back(std::move(owned));
    waitingStamps.push_back(*at);
    return placeDecided();
}

bool AudioChunkReader::State::placeDecided() {
    while (const std::optional<std::int64_t> position = clock.next()) {
        FramePtr run = std::move(waiting.front());
        waiting.pop_front();
        const RunPlace place{.stamp = waitingStamps.front(), .position = *position};
        waitingStamps.pop_front();
        if (*position < headUntil) {
            head.push_back(place);
        }
        if (*position >= tailFrom) {
            tail.push_back(place);
        }
        if (!placeAt(*position, *run)) {
            return false;
        }
    }
    return true;
}

bool AudioChunkReader::State::placeAt(std::int64_t position, AVFrame& run) {
    const std::int64_t count = run.nb_samples;
    if (position + count <= placed) {
        return true; // before the start point (the decoder settling), or an overlap
    }
    if (position > placed && !giveSilence(run, position)) {
        return false;
    }
    const std::int64_t skip = placed - position;
    if (skip > 0) {
        if (!takeTail(run, static_cast<int>(skip))) {
            return false;
        }
        part->pts = placed;
        placed = position + count;
        return give(*part);
    }
    run.pts = position;
    placed = position + count;
    return give(run);
}

int AudioChunkReader::State::close() {
    if (!clockFinished) {
        // Noise drawn anywhere in the chunk would differ from the one pass's.
        if (noiseProbe && decodeNoiseProbe(*decoder, noiseProbe->frame) != noiseProbe->fresh) {
            irregular = true;
            return AVERROR_INVALIDDATA;
        }
        clockFinished = true;
        clock.finish();
        if (!placeDecided()) {
            irregular = true;
            return AVERROR_INVALIDDATA;
        }
    }
    graphClosed = true;
    return graph ? graph->add(0, nullptr) : 0;
}

int AudioChunkReader::State::feed() {
    // Enough sound for the chunk's last sample: the clock decides the runs still waiting
    // (a disagreement it has not yet seen last is taken as the end would take it; the
    // join with the next chunk tells if that placed anything otherwise than one pass).
    if (offeredEnd >= feedTo) {
        return close();
    }
    for (;;) {
        const int r = decoder->receive(frame.get());
        if (r >= 0) {
            if (frame->nb_samples <= 0) {
                av_frame_unref(frame.get());
                continue;
            }
            const bool taken = offer(*frame);
            av_frame_unref(frame.get());
            if (!taken) {
                irregular = true;
                return AVERROR_INVALIDDATA;
            }
            return 0;
        }
        if (r == AVERROR_EOF) {
            return close();
        }
        if (r != AVERROR(EAGAIN)) {
            if (fromStart || placed > feedFrom) {
                irregular = true; // a damaged frame where the chunk counts
                return r;
            }
            continue; // still settling
        }
        if (nextPacket < packets.size()) {
            // The packet is kept for releaseDecodedPackets().
            const int sent = decoder->send(packets[nextPacket].get());
            ++nextPacket;
            if (sent < 0 && sent != AVERROR(EAGAIN) && (fromStart || placed > feedFrom)) {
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
            return close();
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
