/*
 * Re-encodes one video stream so that only the planned spans remain, at their output times. Each
 * packet is decoded, and each picture gets a strictly rising time, is placed by the selector,
 * thinned by the spacer, converted if the encoder cannot take it as it is, then encoded and muxed.
 * Times share one clock from the selector to the encoder. Four reusable frames carry pictures
 * between the steps, and the order in which they are replaced matters. finish() empties the steps
 * from front to back.
 */
#include "platform/media/VideoTranscoder.h"

#include "platform/media/Check.h"
#include "platform/media/Metadata.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>

namespace sorvane::media {

namespace {

constexpr const char* kEncoder = "libx264";

std::vector<Span> inTimeBase(const SpanPlan& plan, AVRational timeBase) {
    std::vector<Span> spans;
    for (const Span& s : plan.spans) {
        spans.push_back({.start = av_rescale_q(s.start, plan.timeBase, timeBase),
                         .end = av_rescale_q(s.end, plan.timeBase, timeBase),
                         .out = av_rescale_q(s.out, plan.timeBase, timeBase)});
    }
    return spans;
}

AVRational frameRate(const AVStream& stream) {
    if (stream.avg_frame_rate.num > 0 && stream.avg_frame_rate.den > 0) {
        return stream.avg_frame_rate;
    }
    if (stream.r_frame_rate.num > 0 && stream.r_frame_rate.den > 0) {
        return stream.r_frame_rate;
    }
    return {25, 1};
}

// The length of a frame at the faster of the stream's two rates, in ticks of `clock`: the
// average rate, and the rate its stamps are counted in, which a variable rate reaches at
// its fastest and a constant one with gaps keeps.
std::int64_t shortestFrame(const AVStream& stream, AVRational clock) {
    AVRational rate = frameRate(stream);
    if (stream.r_frame_rate.num > 0 && stream.r_frame_rate.den > 0 &&
        av_cmp_q(stream.r_frame_rate, rate) > 0) {
        rate = stream.r_frame_rate;
    }
    // Rounded down so that stamps which were themselves rounded still pass as a full frame apart:
    // at 30 frames a second in milliseconds this gives 33, and pictures at 0, 33 and 67 all keep
    // their places.
    return std::max<std::int64_t>(av_rescale_q_rnd(1, av_inv_q(rate), clock, AV_ROUND_DOWN), 1);
}

// The clock of the written pictures: the input's, unless it cannot time a picture to the
// millisecond.
AVRational pictureClock(AVRational input) {
    // A clock of 1/1000 is kept, while 1/25 is replaced by the finer one. The product is taken in
    // 64 bits so that a large numerator cannot overflow.
    if (input.num > 0 && input.den > 0 && std::int64_t{input.num} * 1000 <= input.den) {
        return input;
    }
    return {1, 90000};
}

// x264 takes 4:2:0 pictures of even size only.
int even(int size) {
    // 1081 becomes 1080; a size of 1 becomes 2, not 0.
    return std::max(2, size - size % 2);
}

} // namespace

bool VideoTranscoder::available() {
    return avcodec_find_encoder_by_name(kEncoder) != nullptr;
}

// The end, the selector and the spacer are computed from m_timeBase, so it must be declared before
// them: members are initialised in declaration order, whatever the order written here.
VideoTranscoder::VideoTranscoder(const AVFormatContext& input, const AVStream& stream,
                                 const SpanPlan& plan, Muxer& muxer)
    : m_stream{stream}, m_muxer{muxer}, m_start{recordingStart(input, stream)},
      m_timeBase{pictureClock(stream.time_base)}, m_end{av_rescale_q(plan.duration(), plan.timeBase,
                                                                     m_timeBase)},
      m_decoder{Decoder::open(&stream)}, m_selector{inTimeBase(plan, m_timeBase)},
      m_spacer{shortestFrame(stream, m_timeBase)}, m_previous{av_frame_alloc()},
      m_placed{av_frame_alloc()}, m_shown{av_frame_alloc()}, m_sending{av_frame_alloc()} {
    if (!m_previous || !m_placed || !m_shown || !m_sending) {
        fail(AVERROR(ENOMEM));
    }
    const AVCodec* codec = avcodec_find_encoder_by_name(kEncoder);
    if (codec == nullptr) {
        fail(AVERROR_ENCODER_NOT_FOUND);
    }
    const AVCodecParameters& par = *stream.codecpar;
    if (par.width <= 0 || par.height <= 0) {
        fail(AVERROR_INVALIDDATA);
    }
    const AVRational rate = frameRate(stream);
    m_frameDuration = std::max<std::int64_t>(av_rescale_q(1, av_inv_q(rate), m_timeBase), 1);
    const bool globalHeader = muxer.wantsGlobalHeader();
    AVDictionary* options = nullptr;
    av_dict_set(&options, "crf", "18", 0);
    av_dict_set(&options, "preset", "veryfast", 0);
    // Wrapped only after the last option is set, because av_dict_set allocates the dictionary and
    // stores its address in the plain pointer.
    DictionaryPtr owner{options};
    m_encoder = Encoder::open(
        codec,
        [&](AVCodecContext& c) {
            c.width = even(par.width);
            c.height = even(par.height);
            c.pix_fmt = AV_PIX_FMT_YUV420P;
            c.time_base = m_timeBase;
            c.framerate = rate;
            c.sample_aspect_ratio = par.sample_aspect_ratio;
            // Anything not marked as full range, an unspecified range included, is written as
            // limited range.
            c.color_range =
                par.color_range == AVCOL_RANGE_JPEG ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
            c.color_primaries = par.color_primaries;
            c.color_trc = par.color_trc;
            c.colorspace = par.color_space;
            c.chroma_sample_location = par.chroma_location;
            c.thread_count = 0;
            // Has to be set before the encoder opens; it puts the codec headers in the extradata
            // instead of in the packets.
            if (globalHeader) {
                c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
            }
        },
        owner.get());
    const AVCodecContext* encoder = m_encoder->context();
    m_converter = std::make_unique<PictureConverter>(encoder->width, encoder->height, m_timeBase);

    AVStream* out = muxer.addStream();
    m_outIndex = out->index;
    // Copied from the opened encoder, since its extradata exists only after opening.
    check(avcodec_parameters_from_context(out->codecpar, encoder));
    out->time_base = m_timeBase;
    out->avg_frame_rate = rate;
    out->sample_aspect_ratio = par.sample_aspect_ratio;
    copyStreamInfo(stream, *out);
    copySideData(stream, *out);
}

void VideoTranscoder::add(AVPacket& packet) {
    m_decoder->decode(&packet, [this](AVFrame& frame) { placeUnlessDone(frame); });
}

// One packet, or the final drain, can release several pictures, so done() is asked before each of
// them.
void VideoTranscoder::placeUnlessDone(AVFrame& frame) {
    if (!done()) {
        place(frame);
    }
}

void VideoTranscoder::place(AVFrame& frame) {
    std::int64_t time = frame.best_effort_timestamp;
    time = time == AV_NOPTS_VALUE ? AV_NOPTS_VALUE
                                  : av_rescale_q(time - m_start, m_stream.time_base, m_timeBase);
    // The selector needs rising times, so a repeated or backward stamp is replaced too. With a
    // frame of 40 ticks, stamps 0, 40, 40, 80 become 0, 40, 80, 120.
    if (time == AV_NOPTS_VALUE || (m_lastTime != AV_NOPTS_VALUE && time <= m_lastTime)) {
        // No usable timestamp: the picture follows the one before.
        time = m_lastTime == AV_NOPTS_VALUE ? 0 : m_lastTime + m_frameDuration;
    }
    m_lastTime = time;
    for (const FrameSelector::Placement& placement : m_selector.offer(time)) {
        send(placement.previous ? *m_previous : frame, placement.out);
    }
    // Replaced only after the placements are sent, because they may still refer to the picture
    // before this one. The old reference is dropped first, as av_frame_ref expects an empty
    // destination.
    av_frame_unref(m_previous.get());
    check(av_frame_ref(m_previous.get(), &frame));
}

void VideoTranscoder::send(const AVFrame& frame, std::int64_t out) {
    if (frame.buf[0] == nullptr) {
        return;
    }
    const FrameSpacer::Step step = m_spacer.offer(out);
    if (step.ignored) {
        return;
    }
    // Must run before m_placed is replaced: the step judges the picture offered before this one,
    // which m_placed still holds.
    act(step);
    av_frame_unref(m_placed.get());
    check(av_frame_ref(m_placed.get(), &frame));
}

void VideoTranscoder::act(const FrameSpacer::Step& step) {
    // The better picture is taken over before the write, since one step can ask for both and the
    // write must show it.
    if (step.lastIsBest) {
        av_frame_unref(m_shown.get());
        check(av_frame_ref(m_shown.get(), m_placed.get()));
    }
    if (step.write) {
        encode(*m_shown, *step.write);
    }
}

void VideoTranscoder::encode(const AVFrame& frame, std::int64_t out) {
    av_frame_unref(m_sending.get());
    if (m_converter->fits(frame)) {
        // A new reference shares the pixels but has its own fields, so setting the time and type
        // below leaves the caller's frame as it was.
        check(av_frame_ref(m_sending.get(), &frame));
    } else {
        m_converter->convert(frame, *m_sending);
    }
    m_sending->pts = out;
    // Clears the type left by the decoder, which the encoder would otherwise take as a request,
    // for instance to force a key frame.
    m_sending->pict_type = AV_PICTURE_TYPE_NONE;
    m_encoder->encode(m_sending.get(), [&](AVPacket& packet) { write(packet); });
    av_frame_unref(m_sending.get());
}

void VideoTranscoder::write(AVPacket& packet) {
    if (packet.duration <= 0) {
        packet.duration = m_frameDuration;
    }
    // The last picture ends with the composition, not a frame later.
    if (packet.pts != AV_NOPTS_VALUE && packet.pts < m_end) {
        // With the end at 100, a packet at 80 lasting 40 is cut to 20.
        packet.duration = std::min(packet.duration, m_end - packet.pts);
    }
    m_muxer.write(&packet, m_outIndex, m_encoder->context()->time_base);
}

// Each step is emptied before the one it feeds: the decoder's last pictures reach the selector,
// spans not yet reached get the last picture, the spacer releases the slot it holds, and only then
// is the encoder flushed. A flushed encoder takes no more pictures, so the flush has to come last.
void VideoTranscoder::finish() {
    m_decoder->decode(nullptr, [this](AVFrame& frame) { placeUnlessDone(frame); });
    for (const FrameSelector::Placement& placement : m_selector.finish()) {
        send(*m_previous, placement.out);
    }
    act(m_spacer.finish(m_end));
    m_encoder->encode(nullptr, [&](AVPacket& packet) { write(packet); });
}

} // namespace sorvane::media
