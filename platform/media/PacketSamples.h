#pragma once
// How many samples a compressed audio packet decodes to, worked out from the packet and
// the stream's parameters without decoding it. Copied sound is counted in samples: the
// durations a container stamps on its packets may be rounded (Matroska's milliseconds
// make a 21.33 ms AAC frame 21 ms), and adding up rounded durations lets the copy drift
// away from its picture. Pure functions. Internal to platform/media/.

#include <cstdint>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace sorvane::media {

// Samples at 48 kHz in one Opus packet, read from its table of contents; 0 when the
// packet is too short to say or claims more than the 120 ms a packet may hold.
[[nodiscard]] std::int64_t opusPacketSamples(const std::uint8_t* data, int size);

// Whether packetSamples() can count the packets of a stream with these parameters: a
// fixed frame length, Opus, or PCM. Sound that cannot be counted so (Vorbis, whose blocks
// vary) is not copied but re-encoded.
[[nodiscard]] bool countsSamples(const AVCodecParameters& par);

// Samples at the stream's rate in `packet`: counted from the packet where the codec allows
// (Opus, raw sound), else the codec's fixed frame length (FLAC's where its header says all
// its blocks are alike), else 0 (the caller falls back on the packet's stamped duration).
[[nodiscard]] std::int64_t packetSamples(const AVCodecParameters& par, const AVPacket& packet);

} // namespace sorvane::media
