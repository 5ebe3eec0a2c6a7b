// Counting the samples of compressed audio packets without decoding them.

#include "platform/media/PacketSamples.h"

#include <gtest/gtest.h>

#include <vector>

namespace sorvane::media {
namespace {

// Lengths are in samples at 48 kHz, so 10 ms is 480. The upper five bits of the first byte choose
// mode and frame length, the lower two how frames are counted. With 3 there, the next byte holds
// the count: six frames of 960 make 5760, or 120 ms, the longest packet allowed. Three of 60 ms
// exceed that and give 0.
TEST(PacketSamples, ReadsOpusFrameLengthsFromTheTableOfContents) {
    const struct {
        const char* name;
        std::vector<std::uint8_t> packet;
        std::int64_t samples;
    } cases[] = {
        {"SILK 10 ms, one frame", {0x00}, 480},
        {"SILK 60 ms, one frame", {0x18}, 2880},
        {"hybrid 20 ms, two equal frames", {(13 << 3) | 1}, 1920},
        {"CELT 2.5 ms, one frame", {16 << 3}, 120},
        {"CELT 20 ms, two frames of their own sizes", {(31 << 3) | 2, 0x10}, 1920},
        {"CELT 20 ms, six frames counted", {(31 << 3) | 3, 0x06}, 5760},
        {"SILK 60 ms, three frames: more than a packet may hold", {0x18 | 3, 0x03}, 0},
        {"a count that is missing", {(31 << 3) | 3}, 0},
        {"nothing at all", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(opusPacketSamples(c.packet.data(), static_cast<int>(c.packet.size())), c.samples);
    }
}

TEST(PacketSamples, CountsByTheCodecRatherThanTheStampedDuration) {
    AVCodecParameters par{};
    AVPacket packet{};
    // Two equal frames of 20 ms, hence the 1920 samples expected in the Opus row.
    std::uint8_t opus[] = {(31 << 3) | 1};
    const struct {
        const char* name;
        AVCodecID codec;
        int rate;
        int channels;
        int frameSize;
        std::uint8_t* data;
        int size;
        std::int64_t samples;
    } cases[] = {
        {"AAC: its frame length", AV_CODEC_ID_AAC, 48000, 2, 1024, nullptr, 300, 1024},
        {"Opus: from the packet", AV_CODEC_ID_OPUS, 48000, 2, 0, opus, 1, 1920},
        {"PCM: from the size", AV_CODEC_ID_PCM_S16LE, 8000, 2, 0, nullptr, 400, 100},
        {"Vorbis: unknown here", AV_CODEC_ID_VORBIS, 44100, 1, 0, nullptr, 100, 0},
        {"no rate", AV_CODEC_ID_AAC, 0, 2, 1024, nullptr, 300, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        par.codec_type = AVMEDIA_TYPE_AUDIO;
        par.codec_id = c.codec;
        par.sample_rate = c.rate;
        av_channel_layout_default(&par.ch_layout, c.channels);
        par.frame_size = c.frameSize;
        // The PCM row needs the sample width: 400 bytes over 2 channels of 2 bytes each are 100
        // samples.
        par.bits_per_coded_sample = c.codec == AV_CODEC_ID_PCM_S16LE ? 16 : 0;
        packet.data = c.data;
        packet.size = c.size;
        // 1024 samples at 48 kHz last 21.33 ms, so counting from this stamp would lose a little
        // with each packet.
        packet.duration = 21; // as a container in milliseconds would round it
        EXPECT_EQ(packetSamples(par, packet), c.samples);
        // countsSamples sees only the parameters, yet has to agree with what the packet yields:
        // true where a count came out, false where it was 0.
        EXPECT_EQ(countsSamples(par), c.samples > 0);
    }
}

} // namespace
} // namespace sorvane::media
