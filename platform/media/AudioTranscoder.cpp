/*
 * Carries sound from input packets to AAC packets in the muxer through a chain of small stages.
 * add() decodes a packet, place() brings each frame to m_in and queues it until the clock gives it
 * a position, placeAt() and offer() cut and fade it, push() fills the FIFO, and encodeFrames()
 * empties that in encoder-sized frames. Two counters tie the stages together: m_next in samples at
 * the input's rate, m_written in samples at the output's rate. finish() must come once, after the
 * last add(), because it empties each stage into the one after it.
 */
#include "platform/media/AudioTranscoder.h"

#include "platform/media/Check.h"
#include "platform/media/FiniteSample.h"
#include "platform/media/Metadata.h"
#include "platform/media/UnnamedChannels.h"

extern "C" {
#include <libavutil/samplefmt.h>
}

#include <algorithm>
#include <cstdlib>

namespace sorvane::media {

namespace {

constexpr double kFadeSeconds = 0.005;
// Bounds how many samples offer() fades at a time, and so the length of m_gains and of each
// m_scratch row.
constexpr int kChunk = 4096;
// Large enough to outlast a plan, yet any position below 7 * 2^60 can be added to it without
// overflowing 64 bits.
constexpr std::int64_t kForever = std::int64_t{1} << 60; // samples
// The sound waiting for and inside the chunks' encoders, when the encode is split.
constexpr std::int64_t kChunkedSoundBudget = std::int64_t{6} << 20;

// Gives `frame` fresh buffers for `samples` samples of `format`.
void allocate(AVFrame& frame, const SoundFormat& format, int samples) {
    // Drops this frame's reference to its earlier buffers and resets its fields, so it has to come
    // before they are set. av_frame_get_buffer() on a frame that still had buffers would leak
    // them.
    av_frame_unref(&frame);
    frame.format = format.format;
    frame.sample_rate = format.sampleRate;
    check(av_channel_layout_copy(&frame.ch_layout, &format.layout));
    frame.nb_samples = samples;
    check(av_frame_get_buffer(&frame, 0));
}

// The layout decoded sound is taken in: its own where it names its channels' positions,
// else as layoutForUnnamed() gives it.
AVChannelLayout soundLayout(const AVChannelLayout& layout) {
    // Zeroed first because av_channel_layout_copy() releases whatever its destination holds before
    // it writes there.
    AVChannelLayout result{};
    if (layout.order == AV_CHANNEL_ORDER_NATIVE) {
        check(av_channel_layout_copy(&result, &layout));
    } else {
        result = layoutForUnnamed(std::max(layout.nb_channels, 1));
    }
    return result;
}

// Walks the zero-terminated list and keeps the closest rate; on a tie the earlier entry stays.
// With 64000 and 48000 listed, 50000 gives 48000, being 2000 away rather than 14000. No list means
// no known limit, so the rate is kept.
int nearestRate(const AVCodec& codec, int rate) {
    if (codec.supported_samplerates == nullptr) {
        return rate;
    }
    int best = codec.supported_samplerates[0];
    for (const int* r = codec.supported_samplerates; *r != 0; ++r) {
        if (std::abs(*r - rate) < std::abs(best - rate)) {
            best = *r;
        }
    }
    return best;
}

// A codec without a list counts as supporting the layout, so a true result is no promise that the
// encoder will open with it; the constructor has a second attempt for that.
bool supportsLayout(const AVCodec& codec, const AVChannelLayout& layout) {
    if (codec.ch_layouts == nullptr) {
        return true;
    }
    for (const AVChannelLayout* l = codec.ch_layouts; l->nb_channels != 0; ++l) {
        if (av_channel_layout_compare(l, &layout) == 0) {
            return true;
        }
    }
    return false;
}

AVChannelLayout encoderLayout(const AVCodec& codec, const AVChannelLayout& layout) {
    if (layout.order != AV_CHANNEL_ORDER_NATIVE) {
        AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        return stereo; // channels without positions (see UnnamedChannels.h)
    }
    if (supportsLayout(codec, layout)) {
        // A plain struct copy is enough here: only native-order layouts get this far, and they
        // describe their channels in a mask, not in allocated memory.
        return layout;
    }
    AVChannelLayout standard{};
    av_channel_layout_default(&standard, layout.nb_channels);
    if (supportsLayout(codec, standard)) {
        return standard;
    }
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    return stereo;
}

// Where the container says `stream` starts, in samples from the recording's start `start`.
std::optional<std::int64_t> declaredStart(const AVStream& stream, std::int64_t start,
                                          const AVCodecContext* decoder) {
    std::int64_t fromStart = 0;
    // This runs in the constructor's initialiser list, before its body rejects a bad sample rate,
    // so a rate of 0 has to be caught here or it would become a zero denominator below.
    if (stream.start_time == AV_NOPTS_VALUE || decoder->sample_rate <= 0 ||
        __builtin_sub_overflow(stream.start_time, start, &fromStart)) {
        return std::nullopt;
    }
    return av_rescale_q(fromStart, stream.time_base, {1, decoder->sample_rate});
}

} // namespace

// Members are initialised in the order the header declares them, and m_clock reads m_start and
// m_decoder, so those two must stay declared before it. m_selector is only a placeholder until
// m_in is known.
AudioTranscoder::AudioTranscoder(const AVFormatContext& input, const AVStream& stream,
                                 const SpanPlan& plan, Muxer& muxer, const EncodeChunking& chunking)
    : m_stream{stream}, m_muxer{muxer}, m_start{recordingStart(input, stream)},
      m_decoder{Decoder::open(&stream)}, m_selector{{}, 0},
      m_clock{SampleClock::forStream(stream.time_base.num, stream.time_base.den,
                                     m_decoder->context()->sample_rate,
                                     declaredStart(stream, m_start, m_decoder->context()))},
      m_resampled{av_frame_alloc()}, m_encoderFrame{av_frame_alloc()} {
    if (!m_resampled || !m_encoderFrame) {
        fail(AVERROR(ENOMEM));
    }
    const AVCodecContext* decoder = m_decoder->context();
    if (decoder->sample_rate <= 0 || decoder->ch_layout.nb_channels <= 0) {
        fail(AVERROR_INVALIDDATA);
    }
    m_in = {.format = AV_SAMPLE_FMT_FLTP,
            .sampleRate = decoder->sample_rate,
            .layout = soundLayout(decoder->ch_layout)};

    const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (aac == nullptr) {
        fail(AVERROR_ENCODER_NOT_FOUND);
    }
    m_out = {.format = AV_SAMPLE_FMT_FLTP,
             .sampleRate = nearestRate(*aac, m_in.sampleRate),
             .layout = encoderLayout(*aac, m_in.layout)};
    const bool globalHeader = muxer.wantsGlobalHeader();
    // Every encoder of this track is set up alike: the chunks' encoders run on the pool's
    // threads and only read m_out, which outlives them.
    const Encoder::Configure configure = [this, globalHeader](AVCodecContext& c) {
        c.sample_fmt = m_out.format;
        c.sample_rate = m_out.sampleRate;
        check(av_channel_layout_copy(&c.ch_layout, &m_out.layout));
        // 64 kbit/s for each channel up to a ceiling: stereo gets 128000, while six channels would
        // come to 384000 and are held at 320000.
        c.bit_rate = std::min<std::int64_t>(64000LL * m_out.layout.nb_channels, 320000);
        // One tick is one output sample, which lets encodeFrames() use its running sample count as
        // the timestamp.
        c.time_base = {1, m_out.sampleRate};
        if (globalHeader) {
            c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
    };
    try {
        m_encoder = Encoder::open(aac, configure);
    } catch (const MediaError&) {
        // A layout the encoder does not take after all (FFmpeg's AAC encoder lists none):
        // the sound is written in stereo.
        const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
        // Stereo is the last resort, so if it was already what failed, the error goes to the
        // caller.
        if (av_channel_layout_compare(&m_out.layout, &stereo) == 0) {
            throw;
        }
        // Must change before the second open, since configure reads m_out through `this`.
        m_out.layout = stereo;
        m_encoder = Encoder::open(aac, configure);
    }
    // Built only now that the stereo fallback can no longer change m_out. When the formats match
    // it stays null, and push() writes straight to the FIFO.
    if (!m_out.sameAs(m_in)) {
        m_toOutput = std::make_unique<Resampler>(m_in, m_out);
    }

    AVStream* out = muxer.addStream();
    m_outIndex = out->index;
    // The track's parameters come from m_encoder even when chunks do the encoding; it then
    // receives no frames and only supplies settings and the time base.
    check(avcodec_parameters_from_context(out->codecpar, m_encoder->context()));
    out->time_base = {1, m_out.sampleRate};
    copyStreamInfo(stream, *out);

    const double seconds = static_cast<double>(plan.duration()) * av_q2d(plan.timeBase);
    if (const unsigned threads = encodeThreads(chunking, seconds, usableCores()); threads > 1) {
        const AVCodecContext* first = m_encoder->context();
        // encodeFrames() has the same fallback of 1024, and the two must agree, because
        // ChunkedEncoder expects frames of exactly this size except for the last.
        const int frameSize = first->frame_size > 0 ? first->frame_size : 1024;
        // Size of one frame of planar float: 1024 stereo samples take 1024 * 2 * 4 = 8192 bytes.
        const std::int64_t frameBytes =
            std::int64_t{frameSize} * m_out.layout.nb_channels * std::int64_t{sizeof(float)};
        // The opener holds `this` through configure. As the last member declared, m_chunked is
        // destroyed first, and its destructor joins the pool before m_out goes away.
        m_chunked = std::make_unique<ChunkedEncoder>(
            [aac, configure] { return Encoder::open(aac, configure); }, m_out, frameSize,
            first->initial_padding, chunking, threads,
            chunkFramesFor(chunking, threads, frameBytes, kChunkedSoundBudget));
    }

    // Spans and fades are counted at the input's rate, since selection happens before resampling.
    // The fade length is cut to whole samples: 220.5 at 44100 Hz becomes 220.
    m_selector = SampleSelector{sampleSpans(plan, m_in.sampleRate),
                                static_cast<std::int64_t>(kFadeSeconds * m_in.sampleRate)};
    // Holds sound in the output format. The size is only a starting point, as
    // av_audio_fifo_write() grows the FIFO when needed.
    m_fifo.reset(av_audio_fifo_alloc(m_out.format, m_out.layout.nb_channels, kChunk));
    if (!m_fifo) {
        fail(AVERROR(ENOMEM));
    }
    const auto channels = static_cast<std::size_t>(m_in.layout.nb_channels);
    // Sized by the input's channels, not the output's, because these rows are filled before
    // m_toOutput mixes or resamples.
    m_scratch.assign(channels, std::vector<float>(kChunk));
    m_rows.resize(channels);
    m_shifted.resize(channels);
    m_gains.resize(kChunk);
}

void AudioTranscoder::add(AVPacket& packet) {
    m_decoder->decode(&packet, [this](AVFrame& frame) { placeUnlessDone(frame); });
}

// Tested for each frame, as the last span may be filled partway through the frames of one packet;
// the rest are then decoded but dropped.
void AudioTranscoder::placeUnlessDone(AVFrame& frame) {
    if (!done()) {
        place(frame);
    }
}

void AudioTranscoder::place(const AVFrame& frame) {
    if (frame.nb_samples <= 0) {
        return;
    }
    // Each run gets a frame of its own because it may wait in m_waiting across several calls.
    FramePtr run{av_frame_alloc()};
    if (!run) {
        fail(AVERROR(ENOMEM));
    }
    SoundFormat format{.format = static_cast<AVSampleFormat>(frame.format),
                       .sampleRate = frame.sample_rate,
                       .layout = soundLayout(frame.ch_layout)};
    if (format.sameAs(m_in)) {
        // Takes a reference, not a copy of the samples. The decoder unreferences its frame once
        // the sink returns, and this keeps the buffers alive.
        check(av_frame_ref(run.get(), &frame));
    } else {
        // A stream may change its format midway; the converter is reused until that happens, and
        // its result is in m_in either way.
        if (!m_toPlanar || !m_toPlanar->from().sameAs(format)) {
            m_toPlanar = std::make_unique<Resampler>(format, m_in);
        }
        allocate(*run, m_in, m_toPlanar->capacityFor(frame.nb_samples));
        // The capacity was an upper bound, so the count is replaced by what really came out, which
        // can be nothing.
        run->nb_samples = m_toPlanar->convert(run->extended_data, run->nb_samples,
                                              frame.extended_data, frame.nb_samples);
    }
    av_channel_layout_uninit(&format.layout);
    if (run->nb_samples <= 0) {
        return;
    }

    std::optional<std::int64_t> stamp;
    std::int64_t fromStart = 0;
    // Without a usable timestamp the run is still offered, with an empty stamp. Otherwise ticks
    // become input samples: 1500 ticks of 1/1000 s at 48000 Hz give 72000.
    if (frame.best_effort_timestamp != AV_NOPTS_VALUE &&
        !__builtin_sub_overflow(frame.best_effort_timestamp, m_start, &fromStart)) {
        stamp = av_rescale_q(fromStart, m_stream.time_base, {1, m_in.sampleRate});
    }
    // Every offer is paired with one push onto m_waiting, because placeDecided() matches the
    // clock's positions to runs purely by their order. A run skipped on one side only would shift
    // all later ones.
    m_clock.offer(stamp, run->nb_samples);
    m_waiting.push_back(std::move(run));
    placeDecided();
}

void AudioTranscoder::placeDecided() {
    // One offer may settle no run or several, so this takes positions until the clock has none
    // ready.
    while (const std::optional<std::int64_t> position = m_clock.next()) {
        const FramePtr run = std::move(m_waiting.front());
        m_waiting.pop_front();
        placeAt(*position, *run);
    }
}

// Silence fills a gap up to `position`; what overlaps the sound placed before is dropped.
void AudioTranscoder::placeAt(std::int64_t position, const AVFrame& run) {
    const auto* const* planes = reinterpret_cast<const float* const*>(run.extended_data);
    const std::int64_t count = run.nb_samples;
    if (position > m_next) {
        offer(m_next, position - m_next, nullptr);
    }
    // Samples that lie before m_next. With m_next 1000, a run of 300 at 900 skips 100, offers 1000
    // to 1200 and moves m_next to 1200. A run ending at or before m_next is dropped whole and
    // leaves m_next alone, so positions never go backwards.
    const std::int64_t skip = std::max<std::int64_t>(m_next - position, 0);
    if (skip < count) {
        for (std::size_t c = 0; c < m_shifted.size(); ++c) {
            m_shifted[c] = planes[c] + skip;
        }
        offer(position + skip, count - skip, m_shifted.data());
        m_next = position + count;
    }
}

// Null `planes` stands for silence; otherwise each plane holds `count` samples, the first at
// `position`.
void AudioTranscoder::offer(std::int64_t position, std::int64_t count, const float* const* planes) {
    // Silence may stand for any stretch: walk it in chunks only where spans want it.
    m_selector.select(position, count, [&](const SampleSelector::Part& part) {
        for (std::int64_t done = 0; done < part.count;) {
            const int n = static_cast<int>(std::min<std::int64_t>(part.count - done, kChunk));
            for (int i = 0; i < n; ++i) {
                // The gain depends on the place within the span, not within the chunk, so
                // splitting a part into chunks leaves its fades unbroken. It is worked out once
                // and shared by all channels.
                m_gains[static_cast<std::size_t>(i)] =
                    m_selector.gain(part.span, part.spanOffset + done + i);
            }
            for (std::size_t c = 0; c < m_scratch.size(); ++c) {
                float* row = m_scratch[c].data();
                m_rows[c] = row;
                if (planes == nullptr) {
                    std::fill_n(row, n, 0.0f);
                    continue;
                }
                // The encoder refuses infinities and NaNs (a damaged float file holds
                // them): they go out as silence.
                const float* from = planes[c] + part.chunkOffset + done;
                for (int i = 0; i < n; ++i) {
                    row[i] = finiteSample(from[i]) * m_gains[static_cast<std::size_t>(i)];
                }
            }
            // The rows are overwritten on the next turn, so push() has to consume them before it
            // returns.
            push(m_rows.data(), n);
            done += n;
        }
    });
}

void AudioTranscoder::push(const float* const* planes, int count) {
    if (m_toOutput) {
        resampleToFifo(reinterpret_cast<const std::uint8_t* const*>(planes), count);
    } else {
        check(av_audio_fifo_write(
            m_fifo.get(), const_cast<void**>(reinterpret_cast<const void* const*>(planes)), count));
    }
    // Encoding after each write keeps less than one encoder frame in the FIFO between calls.
    encodeFrames(false);
}

int AudioTranscoder::resampleToFifo(const std::uint8_t* const* planes, int count) {
    // Draining passes a count of 0, and a frame cannot be given buffers for zero samples, hence at
    // least 1.
    const int capacity = std::max(m_toOutput->capacityFor(count), 1);
    allocate(*m_resampled, m_out, capacity);
    const int n = m_toOutput->convert(m_resampled->extended_data, capacity, planes, count);
    if (n > 0) {
        check(av_audio_fifo_write(m_fifo.get(),
                                  reinterpret_cast<void**>(m_resampled->extended_data), n));
    }
    return n;
}

void AudioTranscoder::encodeFrames(bool all) {
    AVCodecContext* encoder = m_encoder->context();
    const int frameSize = encoder->frame_size > 0 ? encoder->frame_size : 1024;
    // With 2500 samples and frames of 1024, two frames go out and 452 samples stay. With `all`
    // those leave as a short frame, which may only be the last of the track.
    while (av_audio_fifo_size(m_fifo.get()) >= frameSize ||
           (all && av_audio_fifo_size(m_fifo.get()) > 0)) {
        const int n = std::min(frameSize, av_audio_fifo_size(m_fifo.get()));
        // New buffers for each frame, since an encoder may still hold a reference to the previous
        // one.
        allocate(*m_encoderFrame, m_out, n);
        check(av_audio_fifo_read(m_fifo.get(),
                                 reinterpret_cast<void**>(m_encoderFrame->extended_data), n));
        // Timestamps come from the count of samples written, so the track has no gaps whatever the
        // input's timestamps did.
        m_encoderFrame->pts = m_written;
        m_written += n;
        const auto write = [&](AVPacket& packet) {
            m_muxer.write(&packet, m_outIndex, encoder->time_base);
        };
        if (m_chunked) {
            m_chunked->add(*m_encoderFrame, write);
        } else {
            m_encoder->encode(m_encoderFrame.get(), write);
        }
    }
}

// The order matters: the decoder gives up its last frames, the clock settles the runs still
// waiting, silence completes the spans, and only then are the resampler, the FIFO and the encoder
// emptied. Draining a stage early would lose what the ones before it still held.
void AudioTranscoder::finish() {
    m_decoder->decode(nullptr, [this](AVFrame& frame) { placeUnlessDone(frame); });
    m_clock.finish();
    placeDecided();
    // Whatever the spans still want lies past the input's sound: silence.
    if (!m_selector.finished()) {
        offer(m_next, kForever, nullptr);
    }
    if (m_toOutput) {
        // Each call moves some of the resampler's held-back tail into the FIFO, until one yields
        // nothing.
        while (resampleToFifo(nullptr, 0) > 0) {
        }
    }
    encodeFrames(true);
    const auto write = [&](AVPacket& packet) {
        m_muxer.write(&packet, m_outIndex, m_encoder->context()->time_base);
    };
    if (m_chunked) {
        m_chunked->finish(write);
    } else {
        // A null frame tells the encoder that the sound has ended, so that it releases the packets
        // it was still delaying.
        m_encoder->encode(nullptr, write);
    }
}

} // namespace sorvane::media
