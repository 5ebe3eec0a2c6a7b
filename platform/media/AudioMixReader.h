#pragma once
// The audio mix reader: decodes every given audio stream of a recording, mixes them and
// delivers the sound as 16 kHz mono 32-bit float samples, in buffers, in time order.
//
// Sample n of the output is the moment n / 16000 s from the start of the recording, on
// the same clock as every export (SampleClock): each track's sound is placed by its sample
// count, a track that starts late is padded at the front, and only a lasting gap in the
// timestamps (for example where corrupt packets were skipped) is filled with silence, a
// lasting overlap dropped. Sound stamped more than a second after the recording's end (a
// damaged timestamp) is not part of it and is dropped; empty packets are passed over.
//
// Decoding runs on a thread of the reader's own, a few frames ahead of the caller, which
// runs the mixing graph in nextBuffer(); the two overlap on two cores. A single stream of
// float sound is mixed down to one channel on the decoding thread, so that one channel
// (not each) crosses to the caller, who resamples it. Where there is only one core to run
// on, the caller decodes itself, between its buffers, and no frame changes threads.
// Corrupt packets are skipped like a player would; reading fails when nothing at all can
// be decoded, or when the file cannot be read to its end (a truncated or damaged file).
//
// The buffers are the mixing graph's own frames, handed over without a copy. Use from
// one thread, except cancelReading(), which any thread may call.

#include "platform/media/MediaError.h"
#include "platform/media/MediaInput.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sorvane::media {

// What the level reader reads: buffers of 16 kHz mono float samples.
class SampleSource {
public:
    virtual ~SampleSource() = default;
    // The next buffer, valid until the next call; no value once none is left, or after
    // cancelReading(). Then failed() tells whether reading ended in failure.
    [[nodiscard]] virtual std::optional<std::span<const float>> nextBuffer() = 0;
    [[nodiscard]] virtual bool failed() const = 0;
    // Why reading failed, when that is known.
    [[nodiscard]] virtual std::optional<MediaError> error() const = 0;
    // The failure's what(), for logs and test messages; empty when there is none.
    [[nodiscard]] std::string errorText() const {
        const std::optional<MediaError> failure = error();
        return failure ? failure->what() : std::string{};
    }
    // Stops reading; nextBuffer() gives nothing more.
    virtual void cancelReading() = 0;
};

class AudioMixReader final : public SampleSource {
public:
    // A reader of `streams` (audio stream indices of `input`, at least one). It reads the
    // input from where it stands, its start, and discards the packets of other streams;
    // `input` must outlive the reader and is used up by it.
    AudioMixReader(MediaInput& input, std::vector<int> streams);
    ~AudioMixReader() override;
    AudioMixReader(const AudioMixReader&) = delete;
    AudioMixReader& operator=(const AudioMixReader&) = delete;

    // Opens a decoder for each stream. False (see error) when one of them cannot be
    // decoded into the measuring format at all.
    [[nodiscard]] bool prepare();
    // Starts decoding: on a thread of its own, or, when `ownThread` is false, in the
    // caller's calls. False (see error) when it cannot start.
    [[nodiscard]] bool startReading(bool ownThread = true);

    [[nodiscard]] std::optional<std::span<const float>> nextBuffer() override;
    [[nodiscard]] bool failed() const override;
    [[nodiscard]] std::optional<MediaError> error() const override;
    void cancelReading() override;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace sorvane::media
