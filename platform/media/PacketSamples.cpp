#include "platform/media/PacketSamples.h"

extern "C" {
#include <libavutil/intreadwrite.h>
#include <libavutil/mathematics.h>
}

#include <cstring>

namespace sorvane::media {

namespace {

// The samples of every FLAC frame where the stream's header says they are all alike (its
// least and greatest block size agree; the last frame may be shorter), else 0.
std::int64_t fixedFlacBlock(const AVCodecParameters& par) {
    if (par.codec_id != AV_CODEC_ID_FLAC || par.extradata == nullptr) {
        return 0;
    }
    const std::uint8_t* info = par.extradata;
    int size = par.extradata_size;
    // Matroska keeps the whole header ("fLaC" and the block's own header before it).
    if (size >= 8 && std::memcmp(info, "fLaC", 4) == 0) {
        info += 8;
        size -= 8;
    }
    constexpr int kStreamInfoSize = 34;
    constexpr int kSmallestBlock = 16;
    if (size < kStreamInfoSize) {
        return 0;
    }
    const int least = AV_RB16(info);
    const int most = AV_RB16(info + 2);
    return least == most && least >= kSmallestBlock ? least : 0;
}

} // namespace

std::int64_t opusPacketSamples(const std::uint8_t* data, int size) {
    if (data == nullptr || size < 1) {
        return 0;
    }
    // The configuration (the top five bits) gives the frame length, RFC 6716 section 3.1.
    const int config = data[0] >> 3;
    std::int64_t frame = 0;
    if (config < 12) {
        constexpr std::int64_t kSilk[] = {480, 960, 1920, 2880};
        frame = kSilk[config % 4];
    } else if (config < 16) {
        frame = config % 2 == 0 ? 480 : 960;
    } else {
        // Configuration 19 gives 19 % 4 = 3, so 960 samples, or 20 ms at 48 kHz.
        constexpr std::int64_t kCelt[] = {120, 240, 480, 960};
        frame = kCelt[config % 4];
    }
    // The two lowest bits: one frame, two frames, or a count in the next byte.
    std::int64_t frames = 0;
    switch (data[0] & 0x3) {
    case 0:
        frames = 1;
        break;
    case 1:
    case 2:
        frames = 2;
        break;
    default:
        if (size < 2) {
            return 0;
        }
        // The low six bits hold the count; a count of 0 makes the result 0, like an unreadable
        // packet.
        frames = data[1] & 0x3f;
        break;
    }
    const std::int64_t samples = frame * frames;
    // Three frames of 2880 would be 8640 samples, over the limit of 5760, and give 0.
    return samples <= 5760 ? samples : 0;
}

bool countsSamples(const AVCodecParameters& par) {
    return par.sample_rate > 0 && (par.codec_id == AV_CODEC_ID_OPUS || par.frame_size > 0 ||
                                   av_get_exact_bits_per_sample(par.codec_id) > 0);
}

std::int64_t packetSamples(const AVCodecParameters& par, const AVPacket& packet) {
    if (par.sample_rate <= 0) {
        return 0;
    }
    if (par.codec_id == AV_CODEC_ID_OPUS) {
        return av_rescale(opusPacketSamples(packet.data, packet.size), par.sample_rate, 48000);
    }
    if (const int samples =
            av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(&par), packet.size);
        samples > 0) {
        return samples;
    }
    if (const std::int64_t block = fixedFlacBlock(par); block > 0) {
        return block;
    }
    return par.frame_size > 0 ? par.frame_size : 0;
}

} // namespace sorvane::media
