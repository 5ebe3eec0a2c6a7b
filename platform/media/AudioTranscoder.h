#pragma once
// Writes the output's sound track by decoding one input audio stream and encoding the
// selected samples to AAC. The input is decoded once, in order; every decoded run is
// placed on the recording's timeline by its sample count (SampleClock: the first run at its
// timestamp, later ones where the one before ended, unless their timestamps show a lasting
// gap, which becomes silence, or overlap, which is dropped), the runs inside the plan's
// spans are kept with short fades at the joins, and the rest is dropped. The track lasts the plan's
// duration to the sample: a span past the end of the input's sound is filled with silence. The
// input's sample rate and channel layout are kept when AAC can take them; otherwise the nearest
// rate AAC supports, and the standard layout for the channel count (or stereo), are used. Owns
// decoder, resamplers, FIFO and encoder. A long output is encoded in chunks on a pool of
// threads (ChunkedEncoder) giving the same stream layout, length and priming; the decoding,
// placing, cutting and fading stay on the caller's thread, in order, exactly as for one
// encoder. One thread at a time. Internal to platform/media/. Throws MediaError.

#include "platform/media/ChunkedEncoder.h"
#include "platform/media/Decoder.h"
#include "platform/media/Encoder.h"
#include "platform/media/Resampler.h"
#include "platform/media/SampleClock.h"
#include "platform/media/Selection.h"
#include "platform/media/TrackWriter.h"

#include <deque>
#include <memory>
#include <vector>

namespace sorvane::media {

class AudioTranscoder final : public TrackWriter {
public:
    AudioTranscoder(const AVFormatContext& input, const AVStream& stream, const SpanPlan& plan,
                    Muxer& muxer, const EncodeChunking& chunking = {});

    void add(AVPacket& packet) override;
    void finish() override;
    [[nodiscard]] bool done() const override { return m_selector.finished(); }

    // The rate written, which differs from the input's when AAC cannot take that.
    [[nodiscard]] int outputRate() const { return m_out.sampleRate; }

private:
    void placeUnlessDone(AVFrame& frame);
    // Hands a decoded run to the clock; places whatever the clock has decided.
    void place(const AVFrame& frame);
    void placeDecided();
    void placeAt(std::int64_t position, const AVFrame& run);
    void offer(std::int64_t position, std::int64_t count, const float* const* planes);
    void push(const float* const* planes, int count);
    // m_in to m_out into the FIFO; no samples drain the resampler. Returns how many came.
    int resampleToFifo(const std::uint8_t* const* planes, int count);
    void encodeFrames(bool all);

    const AVStream& m_stream;
    Muxer& m_muxer;
    int m_outIndex{0};
    std::int64_t m_start{0};
    SoundFormat m_in;  // planar float at the input's rate and layout
    SoundFormat m_out; // what the encoder takes
    std::unique_ptr<Decoder> m_decoder;
    std::unique_ptr<Encoder> m_encoder;
    std::unique_ptr<Resampler> m_toPlanar; // decoder output -> m_in, when they differ
    std::unique_ptr<Resampler> m_toOutput; // m_in -> m_out, when they differ
    SampleSelector m_selector;
    AudioFifoPtr m_fifo;
    SampleClock m_clock;
    std::deque<FramePtr> m_waiting; // decoded runs in m_in, for the clock to place
    FramePtr m_resampled;           // m_in converted to m_out
    FramePtr m_encoderFrame;
    std::vector<std::vector<float>> m_scratch; // the selected samples, faded, per channel
    std::vector<const float*> m_rows;          // m_scratch's rows
    std::vector<float> m_gains;
    std::vector<const float*> m_shifted;       // a decoded run without its overlap
    std::int64_t m_next{0};                    // where the sound placed so far ends
    std::int64_t m_written{0};                 // samples handed to the encoder
    std::unique_ptr<ChunkedEncoder> m_chunked; // none: m_encoder encodes everything
};

} // namespace sorvane::media
