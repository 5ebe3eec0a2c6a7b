#pragma once
// Writes the output's picture track by decoding one input video stream and encoding the
// selected pictures with libx264 at visually lossless quality (crf 18), as yuv420p so that
// every player shows it. The input is decoded once, in order; FrameSelector decides which
// pictures go where, so every output moment shows the picture the input showed then.
// The display matrix and the other stream side data are kept. Pictures are timed in the
// input stream's time base, or in 1/90000 s where that is coarser than a millisecond (AVI
// counts frames): a picture after a cut that falls between two frames of the input keeps
// its place beside the sound. No picture follows the one before sooner than a frame of the
// input later (FrameSpacer): a constant frame rate stays constant between the cuts, and a
// cut between two frames leaves one picture on screen for up to two frames rather than two
// pictures closer than one. Owns decoder, converter and encoder. One thread at a time.
// Internal to platform/media/. Throws MediaError.

#include "platform/media/Decoder.h"
#include "platform/media/Encoder.h"
#include "platform/media/PictureConverter.h"
#include "platform/media/Selection.h"
#include "platform/media/TrackWriter.h"

#include <memory>

namespace sorvane::media {

class VideoTranscoder final : public TrackWriter {
public:
    VideoTranscoder(const AVFormatContext& input, const AVStream& stream, const SpanPlan& plan,
                    Muxer& muxer);

    void add(AVPacket& packet) override;
    void finish() override;
    [[nodiscard]] bool done() const override { return m_selector.finished(); }

    // Whether libx264 is there to do the work.
    [[nodiscard]] static bool available();

private:
    void placeUnlessDone(AVFrame& frame);
    void place(AVFrame& frame);
    void send(const AVFrame& frame, std::int64_t out);
    void act(const FrameSpacer::Step& step);
    void encode(const AVFrame& frame, std::int64_t out);
    void write(AVPacket& packet);

    const AVStream& m_stream;
    Muxer& m_muxer;
    int m_outIndex{0};
    std::int64_t m_start{0};     // in the stream's time base
    AVRational m_timeBase{1, 1}; // of the output picture track; times below are in it
    std::int64_t m_frameDuration{1};
    std::int64_t m_end{0}; // of the output, in the stream's time base
    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<Encoder> m_encoder;
    std::unique_ptr<PictureConverter> m_converter;
    FrameSelector m_selector;
    FrameSpacer m_spacer;
    FramePtr m_previous; // the picture before the current one, while it may still be wanted
    FramePtr m_placed;   // the picture last placed, until the next one shows how long it lasts
    FramePtr m_shown;    // the one the spacer shows at the time it writes next
    FramePtr m_sending;
    std::int64_t m_lastTime{AV_NOPTS_VALUE};
};

} // namespace sorvane::media
