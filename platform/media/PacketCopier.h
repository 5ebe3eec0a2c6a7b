#pragma once
// Track writers that copy packets without re-encoding ("passthrough").
//
// VideoPacketCopier writes the packets a PassthroughPlan chose, by their place in decode
// order, with the stamps copiedPackets() gives them.
//
// AudioPacketCopier writes whole packets, laid end to end, and counts them in samples
// (see PacketSamples.h): the stamps a container gives its packets may be rounded, the
// sound a packet holds is not. A packet's source position is the running count of the
// samples before it, followed to its stamp only where the two differ by more than half a
// packet (a real gap in the input). For each span it starts with the packet nearest to
// where the output stands, so that sound and picture drift apart by less than one packet
// however many spans there are, and stops when one more packet would overshoot the span's
// end by more than it would fall short without.

// Each copies the stream's parameters and side data (the display matrix among them), and
// the input's codec tag where the output format agrees with it. One thread at a time.
// Internal to platform/media/. Throws MediaError.

#include "platform/media/SpanPlan.h"
#include "platform/media/TrackWriter.h"

#include <vector>

namespace sorvane::media {

class VideoPacketCopier final : public TrackWriter {
public:
    // `copied`: as copiedPackets() gives them, stamps in `timeBase`.
    VideoPacketCopier(const AVStream& stream, AVRational timeBase, std::vector<CopiedPacket> copied,
                      Muxer& muxer);

    void add(AVPacket& packet) override;
    void finish() override {}
    [[nodiscard]] bool done() const override { return m_next >= m_copied.size(); }
    [[nodiscard]] const std::vector<CopiedPacket>& packets() const { return m_copied; }

private:
    Muxer& m_muxer;
    int m_outIndex{0};
    AVRational m_timeBase;
    std::vector<CopiedPacket> m_copied;
    std::size_t m_index{0}; // of the next packet in decode order
    std::size_t m_next{0};  // in m_copied
};

class AudioPacketCopier final : public TrackWriter {
public:
    AudioPacketCopier(const AVFormatContext& input, const AVStream& stream, const SpanPlan& plan,
                      Muxer& muxer);

    void add(AVPacket& packet) override;
    void finish() override {}
    [[nodiscard]] bool done() const override { return m_span >= m_spans.size(); }

private:
    const AVStream& m_stream;
    Muxer& m_muxer;
    int m_outIndex{0};
    std::int64_t m_start{0};   // in the stream's time base
    AVRational m_rate{1, 1};   // one sample
    std::vector<Span> m_spans; // in samples
    std::size_t m_span{0};
    bool m_started{false};
    std::int64_t m_position{0};              // where the output stands, in samples
    std::int64_t m_expected{AV_NOPTS_VALUE}; // source sample after the last packet
    std::int64_t m_lastSamples{0};
};

// Sets up `out` as a copy of `in`'s stream for a file of `format`.
void copyStreamSetup(const AVStream& in, AVStream& out, const AVOutputFormat& format);

} // namespace sorvane::media
