/*
 * Copies compressed packets into a Muxer without re-encoding them, giving them new timestamps.
 * Video follows a ready list of packet numbers and stamps, while audio picks its packets here by
 * fitting whole ones to the plan's spans. Each constructor adds its stream to the muxer, so
 * copiers are built before writeHeader(), and add() then takes the packets in input order.
 */
#include "platform/media/PacketCopier.h"

#include "platform/media/Check.h"
#include "platform/media/Metadata.h"
#include "platform/media/PacketSamples.h"

#include <algorithm>
#include <cstdlib>

namespace sorvane::media {

void copyStreamSetup(const AVStream& in, AVStream& out, const AVOutputFormat& format) {
    check(avcodec_parameters_copy(out.codecpar, in.codecpar));
    // Keep the input's tag (hvc1 rather than hev1, say) unless the output format knows the
    // codec under other tags only.
    const std::uint32_t tag = in.codecpar->codec_tag;
    unsigned int known = 0;
    // The tag is dropped only when the format's table ties it to no such codec yet offers another;
    // zero leaves the choice to the muxer.
    if (tag != 0 && format.codec_tag != nullptr &&
        av_codec_get_id(format.codec_tag, tag) != in.codecpar->codec_id &&
        av_codec_get_tag2(format.codec_tag, in.codecpar->codec_id, &known) != 0) {
        out.codecpar->codec_tag = 0;
    }
    out.time_base = in.time_base;
    out.avg_frame_rate = in.avg_frame_rate;
    out.sample_aspect_ratio = in.sample_aspect_ratio;
    copyStreamInfo(in, out);
    copySideData(in, out);
}

VideoPacketCopier::VideoPacketCopier(const AVStream& stream, AVRational timeBase,
                                     std::vector<CopiedPacket> copied, Muxer& muxer)
    : m_muxer{muxer}, m_timeBase{timeBase}, m_copied{std::move(copied)} {
    AVStream* out = muxer.addStream();
    m_outIndex = out->index;
    copyStreamSetup(stream, *out, *muxer.format());
}

void VideoPacketCopier::add(AVPacket& packet) {
    // Skipped packets count too: with 3 and 5 listed, packets 0 to 2 and 4 are dropped. The list
    // must ascend, as only its next entry is compared.
    const std::size_t index = m_index++;
    if (done() || m_copied[m_next].index != index) {
        return;
    }
    packet.pts = m_copied[m_next].pts;
    packet.dts = m_copied[m_next].dts;
    ++m_next;
    m_muxer.write(&packet, m_outIndex, m_timeBase);
}

AudioPacketCopier::AudioPacketCopier(const AVFormatContext& input, const AVStream& stream,
                                     const SpanPlan& plan, Muxer& muxer)
    : m_stream{stream}, m_muxer{muxer}, m_start{recordingStart(input, stream)} {
    const AVCodecParameters& par = *stream.codecpar;
    m_rate = par.sample_rate > 0 ? AVRational{1, par.sample_rate} : stream.time_base;
    for (const Span& s : plan.spans) {
        m_spans.push_back({.start = av_rescale_q(s.start, plan.timeBase, m_rate),
                           .end = av_rescale_q(s.end, plan.timeBase, m_rate),
                           .out = av_rescale_q(s.out, plan.timeBase, m_rate)});
    }
    AVStream* out = muxer.addStream();
    m_outIndex = out->index;
    copyStreamSetup(stream, *out, *muxer.format());
    // Must follow copyStreamSetup(), which sets the input's time base.
    out->time_base = m_rate;
    m_lastSamples = par.frame_size > 0 ? par.frame_size : 0;
}

void AudioPacketCopier::add(AVPacket& packet) {
    std::int64_t samples = packetSamples(*m_stream.codecpar, packet);
    if (samples <= 0 && packet.duration > 0) {
        samples = av_rescale_q(packet.duration, m_stream.time_base, m_rate);
    }
    if (samples <= 0) {
        samples = m_lastSamples;
    }
    if (samples <= 0) {
        return; // a packet of no length adds nothing to the sound
    }
    m_lastSamples = samples;

    const std::int64_t stamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    std::int64_t time = m_expected;
    if (stamp != AV_NOPTS_VALUE) {
        const std::int64_t stamped = av_rescale_q(stamp - m_start, m_stream.time_base, m_rate);
        // Coarse stamps must not make the time jitter, so the running sample count wins unless the
        // stamp is over half a packet away. With 1024 samples at 48 kHz, a stamp of 21 ms gives
        // 1008 against 1024 expected, and 1024 stays.
        if (time == AV_NOPTS_VALUE || std::abs(stamped - time) > samples / 2) {
            time = stamped;
        }
    }
    if (time == AV_NOPTS_VALUE) {
        time = 0;
    }
    m_expected = time + samples;

    while (m_span < m_spans.size()) {
        const Span& span = m_spans[m_span];
        if (!m_started) {
            // The source time that belongs where the output now stands.
            const std::int64_t wanted = span.start + (m_position - span.out);
            // Cuts round to the nearest packet: with 1024 samples and 48000 wanted, the packet at
            // 47104 is dropped and the one at 48128 starts the span.
            if (time + samples / 2 < wanted) {
                return; // before the span
            }
            if (time >= span.end) {
                ++m_span; // a span shorter than half a packet gets none
                continue;
            }
            m_started = true;
            // A track that starts after the recording does keeps its late start: its first
            // packet goes where it plays in the input.
            if (m_position == 0 && time - wanted > samples / 2) {
                m_position = time - wanted;
            }
        }
        // A packet is taken if at least half of it fits in the span's output; the overshoot stays
        // in m_position and shifts the next span's wanted start.
        if (m_position + samples / 2 <= span.out + span.length()) {
            packet.pts = m_position;
            packet.dts = m_position;
            packet.duration = samples;
            m_position += samples;
            m_muxer.write(&packet, m_outIndex, m_rate);
            return;
        }
        // The span is full, but this same packet may open the next one, so the loop tries it
        // there.
        ++m_span;
        m_started = false;
    }
}

} // namespace sorvane::media
