#pragma once
// Measuring a recording in time chunks that can be decoded side by side.
//
// AudioChunker reads the packets of a recording's one audio stream, once and in order,
// and hands them out as chunks: chunk k stands for the output samples [k * C, k * C + C)
// of the measuring format (16 kHz mono float, sample n is the moment n / 16000 s, as
// AudioMixReader delivers it), C a whole number of seconds, and carries its packets from
// a pre-roll before its start to a little past its end, so that neighbouring chunks share
// a few packets. The grid depends on the chunk length alone, never on how many chunks
// are read at once, so that any number of threads gives the same samples to the bit.
//
// AudioChunkReader decodes one chunk into the measuring format and delivers the samples
// [begin, end) of the chunk only. It starts feeding the resampler on an input sample that
// stands exactly for an output sample (a whole number of the rates' common periods), so
// that the resampler runs in the phase a reading from the start has at that moment; once
// the decoder and the resampler have settled within the pre-roll, it delivers that
// reading's samples. It places the decoded sound with the one pass's SampleClock: the
// one pass counts its sound from the start and believes a stamp only for a lasting gap
// or overlap, so the chunker runs the same clock over the packets (their stamps, and
// the samples each decodes into: the codec's frame length, FLAC's block size, raw sound's
// bytes, or else the packets' durations) to foresee where the one pass puts each chunk's
// first packet, and the chunk counts from there. The places of
// the runs a chunk shares with its neighbours (its head() and tail()) must agree with
// theirs (placesAgree). Where a packet cannot be decoded after the pre-roll, or the
// format changes, it reports irregular(); then, or where the places disagree, the
// caller measures the file in one pass instead.
//
// The chunker belongs to one thread; each reader to one thread at a time (readers of
// different chunks are independent). cancelReading() may be called from any thread.

#include "platform/media/AudioMixReader.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace sorvane::media {

// Where a run of decoded sound was placed (in input samples from the recording's start),
// and where its timestamp put it.
struct RunPlace {
    std::int64_t stamp{0};
    std::int64_t position{0};
    friend bool operator==(const RunPlace&, const RunPlace&) = default;
};

// Whether two neighbouring chunks placed the runs they both decoded alike: `head`, the
// first runs of the later chunk, must be found in `tail`, the last runs of the earlier
// one (from the first run both have on), at the same places.
[[nodiscard]] bool placesAgree(const std::vector<RunPlace>& tail,
                               const std::vector<RunPlace>& head);

// One chunk's packets and the part of the measured sound it stands for. Movable.
class AudioChunk {
public:
    AudioChunk();
    ~AudioChunk();
    AudioChunk(AudioChunk&&) noexcept;
    AudioChunk& operator=(AudioChunk&&) noexcept;

    [[nodiscard]] std::size_t index() const;
    // The first output sample of the chunk, and one past its last (the chunk size past
    // `begin`, plus the overlap into the next chunk).
    [[nodiscard]] std::int64_t begin() const;
    [[nodiscard]] std::int64_t end() const;

private:
    friend class AudioChunker;
    friend class AudioChunkReader;
    struct Packets;
    std::unique_ptr<Packets> m_packets;
};

class AudioChunkReader;

class AudioChunker {
public:
    // A chunker of `stream` of `input`, in chunks of `chunkSeconds` whole seconds, each
    // reaching `overlapSamples` (output samples) into the next. Null when the stream
    // cannot be measured in chunks: a codec whose decoder carries state from packet to
    // packet for longer than the pre-roll, or whose container stamps do not follow its
    // decoded sound. `input` must outlive the chunker and is used up by it.
    [[nodiscard]] static std::unique_ptr<AudioChunker>
    create(MediaInput& input, int stream, int chunkSeconds, std::int64_t overlapSamples);
    ~AudioChunker();
    AudioChunker(const AudioChunker&) = delete;
    AudioChunker& operator=(const AudioChunker&) = delete;

    // The next chunk in time order once all its packets have been read; none at the end
    // of the file, or when reading went wrong (then irregular()).
    [[nodiscard]] std::optional<AudioChunk> next();
    // The packets could not be read to the end, or carried timestamps the chunks cannot
    // follow, or the sound's decoder turned out to carry state through the stream (AAC
    // whose first seconds fill bands with noise): measure in one pass.
    [[nodiscard]] bool irregular() const;

    // A reader for `chunk` of this chunker's stream; may be used on another thread while
    // the chunker goes on. Throws MediaError.
    [[nodiscard]] std::unique_ptr<AudioChunkReader> reader(AudioChunk chunk) const;

private:
    struct State;
    explicit AudioChunker(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

class AudioChunkReader final : public SampleSource {
public:
    ~AudioChunkReader() override;
    AudioChunkReader(const AudioChunkReader&) = delete;
    AudioChunkReader& operator=(const AudioChunkReader&) = delete;

    // The samples of the chunk in order, from its begin() to its end() or the end of the
    // sound; none once irregular() or failed().
    [[nodiscard]] std::optional<std::span<const float>> nextBuffer() override;
    [[nodiscard]] bool failed() const override;
    [[nodiscard]] std::optional<MediaError> error() const override;
    void cancelReading() override;

    // The index of the chunk read.
    [[nodiscard]] std::size_t chunkIndex() const;
    // Gives up the packets decoded since the last call, for the thread that read them
    // from the file to free: the reader holds on to each packet it has decoded, because a
    // thread freeing many small blocks another thread allocated contends for that
    // thread's allocator lock, and the reading thread is the one every chunk waits for.
    [[nodiscard]] AudioChunk releaseDecodedPackets();
    // The chunk cannot be measured on its own (see the top of this file).
    [[nodiscard]] bool irregular() const;
    // Where the decoded sound ended, in seconds from the start of the recording.
    [[nodiscard]] double soundEnd() const;
    // The places of the runs the chunk before decoded too, and of those the chunk after
    // decodes too.
    [[nodiscard]] const std::vector<RunPlace>& head() const;
    [[nodiscard]] const std::vector<RunPlace>& tail() const;

private:
    friend class AudioChunker;
    struct State;
    explicit AudioChunkReader(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

} // namespace sorvane::media
