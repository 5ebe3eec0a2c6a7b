#include "platform/media/Exporter.h"

#include "platform/media/AudioTranscoder.h"
#include "platform/media/Check.h"
#include "platform/media/IndexRoom.h"
#include "platform/media/MediaInput.h"
#include "platform/media/Muxer.h"
#include "platform/media/OutputFile.h"
#include "platform/media/PacketCopier.h"
#include "platform/media/PacketSamples.h"
#include "platform/media/SpanPlan.h"
#include "platform/media/VideoTranscoder.h"
#include "platform/memory/FreedMemory.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace sorvane::media {

namespace {

// The container is named, never guessed from the (temporary) file name.
const char* muxerName(OutputFileType type) {
    switch (type) {
    case OutputFileType::appleM4A:
        return "ipod";
    case OutputFileType::mpeg4:
        return "mp4";
    case OutputFileType::quickTimeMovie:
        return "mov";
    }
    return "mp4";
}

// Reports reading progress as the share of the source that must be read.
class ProgressMeter {
public:
    // The base and weight place one pass within the whole export. With base 0.2, weight 0.8 and a
    // source end of 50 s, a packet at 25 s gives 0.2 + 0.8 * 0.5 = 0.6.
    ProgressMeter(std::atomic<double>& progress, double base, double weight, double sourceEnd)
        : m_progress{progress}, m_base{base}, m_weight{weight}, m_sourceEnd{sourceEnd} {}

    void at(const AVPacket& packet, const AVStream& stream, std::int64_t start) {
        const std::int64_t ts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        // Without a stamp there is no position to report, and a source end of zero would be
        // divided by below.
        if (ts == AV_NOPTS_VALUE || m_sourceEnd <= 0.0) {
            return;
        }
        const double seconds = static_cast<double>(ts - start) * av_q2d(stream.time_base);
        const double fraction = std::clamp(seconds / m_sourceEnd, 0.0, 1.0);
        // Stays below 1 even when the last packet has been read, since finishing the file is still
        // to come.
        const double value = std::min(m_base + m_weight * fraction, 0.999);
        // Packets arrive in decode order and from several streams, so their times can step back;
        // the reported value must not.
        if (value > m_progress.load()) {
            m_progress.store(value);
        }
    }

private:
    std::atomic<double>& m_progress;
    double m_base;
    double m_weight;
    double m_sourceEnd;
};

// Throws rather than returns, so that the packet loops and runExport() all unwind without reaching
// commit().
void checkCancel(const ExportControl& control) {
    if (control.cancelled.load()) {
        throw ExportCancelled{};
    }
}

// Presentation and decode times of every packet of the video stream, in decode order,
// from a second opening of the input (the first stays at its start).
std::vector<VideoPacket> scanVideo(const MediaInput& source, int stream,
                                   const ExportControl& control, ProgressMeter& meter) {
    const auto input = source.reopen();
    AVFormatContext* ctx = input->context();
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        ctx->streams[i]->discard =
            static_cast<int>(i) == stream ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    const AVStream& st = *ctx->streams[stream];
    const std::int64_t start = recordingStart(*ctx, st);
    PacketPtr packet{av_packet_alloc()};
    if (!packet) {
        fail(AVERROR(ENOMEM));
    }
    std::vector<VideoPacket> packets;
    while (input->readPacket(packet.get()) >= 0) {
        checkCancel(control);
        if (packet->stream_index == stream) {
            std::int64_t pts = packet->pts;
            std::int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : pts;
            if (dts == AV_NOPTS_VALUE) {
                // No time at all: the packet follows the one before.
                dts = packets.empty() ? start
                                      : packets.back().dts + start +
                                            std::max<std::int64_t>(packets.back().duration, 1);
            }
            if (pts == AV_NOPTS_VALUE) {
                pts = dts;
            }
            const VideoPacket info{.pts = pts - start,
                                   .dts = dts - start,
                                   .duration = std::max<std::int64_t>(packet->duration, 0),
                                   .key = (packet->flags & AV_PKT_FLAG_KEY) != 0,
                                   .size = packet->size};
            meter.at(*packet, st, start);
            packets.push_back(info);
        }
        av_packet_unref(packet.get());
    }
    return packets;
}

// A picture stored with the sound (an album cover), carried over where the output takes
// it as it is; written once the header is out.
struct CoverArt {
    const AVStream* stream;
    int outIndex;
};

std::vector<CoverArt> addCoverArt(const AVFormatContext& input, Muxer& muxer) {
    std::vector<CoverArt> covers;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& st = *input.streams[i];
        // The stream must be marked as a picture, really hold one, and be of a kind the output can
        // store unchanged.
        if ((st.disposition & AV_DISPOSITION_ATTACHED_PIC) == 0 || st.attached_pic.size <= 0 ||
            !muxer.canCopy(st)) {
            continue;
        }
        AVStream* out = muxer.addStream();
        copyStreamSetup(st, *out, *muxer.format());
        // The pointer refers into the input's context, which must outlive this list.
        covers.push_back({.stream = &st, .outIndex = out->index});
    }
    return covers;
}

// The input's chapters, moved with the cuts; those entirely in removed time are dropped.
void moveChapters(const AVFormatContext& input, const SpanPlan& plan, Muxer& muxer) {
    // The container's start is in microseconds. If it is 2,000,000 and a chapter runs from 5000 to
    // 8000 in milliseconds, the chapter becomes 3000 to 6000, counted from the start of the
    // recording as the plan's times are.
    const std::int64_t origin = input.start_time != AV_NOPTS_VALUE ? input.start_time : 0;
    for (unsigned i = 0; i < input.nb_chapters; ++i) {
        const AVChapter& chapter = *input.chapters[i];
        // Times in such a base cannot be rescaled.
        if (chapter.time_base.num <= 0 || chapter.time_base.den <= 0) {
            continue;
        }
        const std::int64_t first =
            chapter.start - av_rescale_q(origin, AV_TIME_BASE_Q, chapter.time_base);
        const std::int64_t start = av_rescale_q(first, chapter.time_base, plan.timeBase);
        // At least one tick long, so that an empty or reversed chapter still gives moveRange() a
        // valid range.
        const std::int64_t end = std::max(
            av_rescale_q(first + (chapter.end - chapter.start), chapter.time_base, plan.timeBase),
            start + 1);
        if (const auto moved = moveRange(plan, start, end)) {
            muxer.addChapter(plan.timeBase, moved->start, moved->end, chapter.metadata);
        }
    }
}

constexpr int kAacFrameSize = 1024; // samples in a packet of FFmpeg's AAC encoder
constexpr int kShortestFrame = 500; // a sound packet lasts at least 1/500 s (2 ms)

// Bytes the index gives the tags in `tags`, at most.
std::int64_t tagBytes(const AVDictionary* tags) {
    std::int64_t bytes = 0;
    for (const AVDictionaryEntry* tag = nullptr;
         (tag = av_dict_get(tags, "", tag, AV_DICT_IGNORE_SUFFIX)) != nullptr;) {
        bytes += 32 + static_cast<std::int64_t>(std::strlen(tag->key) + std::strlen(tag->value));
    }
    return bytes;
}

// A copied or re-encoded sound track of a passthrough export, as the index will see it.
struct SoundTrack {
    const AVStream* stream{nullptr};
    int frameSize{0}; // samples a packet
};

// Room to leave for the index in front of the data of a passthrough export (see
// IndexRoom.h); 0 where the data is less than `from` bytes (moving it is quick) or its
// packets cannot be counted beforehand.
std::int64_t indexRoomForCopy(const AVFormatContext& input, const AVStream& video,
                              const PassthroughPlan& plan, const std::vector<VideoPacket>& packets,
                              const std::vector<CopiedPacket>& copied,
                              const std::vector<SoundTrack>& sound, std::int64_t from) {
    std::vector<TrackLayout> tracks;
    TrackLayout& picture = tracks.emplace_back();
    picture.timeBase = plan.plan.timeBase;
    std::int64_t keys = 0;
    for (const CopiedPacket& c : copied) {
        picture.dts.push_back(c.dts);
        picture.pts.push_back(c.pts);
        picture.bytes += packets[c.index].size;
        keys += packets[c.index].key ? 1 : 0;
    }
    picture.keyFrames = keys == static_cast<std::int64_t>(copied.size()) ? -1 : keys;
    picture.setupBytes = video.codecpar->extradata_size + 256;
    std::int64_t data = picture.bytes;

    const double seconds = static_cast<double>(plan.plan.duration()) * av_q2d(plan.plan.timeBase);
    for (const SoundTrack& track : sound) {
        const AVCodecParameters& par = *track.stream->codecpar;
        // Packets of unknown length, or so short that they are likely not packets of one
        // frame each (uncompressed sound), cannot be counted beforehand.
        if (track.frameSize <= 0 || par.sample_rate <= 0 ||
            track.frameSize < par.sample_rate / kShortestFrame) {
            return 0;
        }
        TrackLayout& layout = tracks.emplace_back();
        layout.timeBase = {1, par.sample_rate};
        layout.evenStep = track.frameSize;
        layout.evenPackets =
            static_cast<std::int64_t>(std::ceil(seconds * par.sample_rate / track.frameSize)) + 1;
        const double bitRate = par.bit_rate > 0 ? static_cast<double>(par.bit_rate)
                                                : 128000.0 * std::max(par.ch_layout.nb_channels, 1);
        layout.bytes = static_cast<std::int64_t>(bitRate * seconds / 8.0);
        layout.setupBytes = par.extradata_size + 256;
        data += layout.bytes;
    }
    if (data < from) {
        return 0;
    }
    std::int64_t other = tagBytes(input.metadata);
    for (unsigned i = 0; i < input.nb_chapters; ++i) {
        other += 256 + tagBytes(input.chapters[i]->metadata);
    }
    return indexRoomFor(tracks, other);
}

} // namespace

bool canCopyStream(const MediaInput& input, int stream, OutputFileType type) {
    // Looks the format up by name alone, so the question can be asked without creating an output.
    // The index is checked below before it is used.
    const AVOutputFormat* format = av_guess_format(muxerName(type), nullptr, nullptr);
    const AVFormatContext* ctx = input.context();
    return format != nullptr && stream >= 0 && static_cast<unsigned>(stream) < ctx->nb_streams &&
           formatCanCopy(*format, *ctx->streams[stream]);
}

bool encodersAvailable(ExportPreset preset) {
    switch (preset) {
    case ExportPreset::appleM4A:
        return avcodec_find_encoder(AV_CODEC_ID_AAC) != nullptr;
    case ExportPreset::highestQuality:
        return avcodec_find_encoder(AV_CODEC_ID_AAC) != nullptr && VideoTranscoder::available();
    case ExportPreset::passthrough:
        // Copying needs no encoder. Whether the picture must be re-encoded after all depends on
        // the input, so runExport() checks for that encoder itself.
        return true;
    }
    return false;
}

double runExport(const ExportRequest& request, const ExportControl& control) {
    MediaInput& input = *request.input;
    AVFormatContext* ctx = input.context();
    if (input.audioStreams().empty()) {
        fail(AVERROR_STREAM_NOT_FOUND);
    }
    const std::vector<int>& audio = input.audioStreams();
    const int video = request.preset != ExportPreset::appleM4A && !input.videoStreams().empty()
                          ? input.videoStreams().front()
                          : -1;
    // A save of sound alone hands freed pages back at once (see FreedMemory.h).
    std::optional<memory::FreedMemoryReturned> freedMemoryReturned;
    if (video < 0) {
        freedMemoryReturned.emplace();
    }

    OutputFile file{request.output, input.fileIdentity()};
    Muxer muxer{file, muxerName(request.fileType)};
    std::map<int, std::unique_ptr<TrackWriter>> writers;
    double sourceEnd = 0.0;
    double written = 0.0; // seconds
    double base = 0.0;
    double weight = 1.0;

    // A stream is copied only where the output can hold it as it is; anything else is
    // re-encoded (and a re-encoded picture cuts where the keeps say, so nothing snaps).
    const bool copyVideo = request.preset == ExportPreset::passthrough && video >= 0 &&
                           muxer.canCopy(*ctx->streams[video]);
    if (request.preset == ExportPreset::passthrough && video >= 0 && !copyVideo &&
        !VideoTranscoder::available()) {
        fail(AVERROR_ENCODER_NOT_FOUND);
    }
    // Every sound track, each cut at the same places.
    std::vector<SoundTrack> sound;
    const auto addAudio = [&](const SpanPlan& plan) {
        for (const int track : audio) {
            const AVStream& as = *ctx->streams[track];
            if (request.preset == ExportPreset::passthrough && countsSamples(*as.codecpar) &&
                muxer.canCopy(as)) {
                writers[track] = std::make_unique<AudioPacketCopier>(*ctx, as, plan, muxer);
                sound.push_back({.stream = &as, .frameSize = as.codecpar->frame_size});
            } else {
                writers[track] =
                    std::make_unique<AudioTranscoder>(*ctx, as, plan, muxer, request.audioChunking);
                sound.push_back({.stream = &as, .frameSize = kAacFrameSize});
            }
        }
    };
    SpanPlan used;
    if (copyVideo) {
        // The key frame scan reads most of the file once more: a fifth of the work.
        base = 0.2;
        weight = 0.8;
        ProgressMeter scanMeter{control.progress, 0.0, base,
                                planFromComposition(request.composition).sourceEndSeconds()};
        auto packets = scanVideo(input, video, control, scanMeter);
        const AVStream& vs = *ctx->streams[video];
        const PassthroughPlan plan = snapToKeyFrames(request.composition, packets, vs.time_base);
        sourceEnd = plan.plan.sourceEndSeconds();
        used = plan.plan;
        auto copier = std::make_unique<VideoPacketCopier>(vs, plan.plan.timeBase,
                                                          copiedPackets(plan, packets), muxer);
        const VideoPacketCopier& pictures = *copier;
        writers[video] = std::move(copier);
        addAudio(plan.plan);
        if (request.optimizeForNetworkUse) {
            muxer.reserveIndexRoom(indexRoomForCopy(*ctx, vs, plan, packets, pictures.packets(),
                                                    sound, request.reserveIndexRoomFrom));
        }
    } else {
        const SpanPlan plan = planFromComposition(request.composition);
        sourceEnd = plan.sourceEndSeconds();
        used = plan;
        if (video >= 0) {
            writers[video] =
                std::make_unique<VideoTranscoder>(*ctx, *ctx->streams[video], plan, muxer);
        }
        addAudio(plan);
    }
    written = static_cast<double>(used.duration()) * av_q2d(used.timeBase);
    const std::vector<CoverArt> covers = request.preset == ExportPreset::appleM4A
                                             ? addCoverArt(*ctx, muxer)
                                             : std::vector<CoverArt>{};
    muxer.setTags(ctx->metadata);
    moveChapters(*ctx, used, muxer);
    muxer.writeHeader(request.optimizeForNetworkUse);
    for (const CoverArt& cover : covers) {
        PacketPtr picture{av_packet_clone(&cover.stream->attached_pic)};
        if (!picture) {
            fail(AVERROR(ENOMEM));
        }
        picture->pts = 0;
        picture->dts = 0;
        muxer.write(picture.get(), cover.outIndex, cover.stream->time_base);
    }

    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        ctx->streams[i]->discard =
            writers.contains(static_cast<int>(i)) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
    ProgressMeter meter{control.progress, base, weight, sourceEnd};
    PacketPtr packet{av_packet_alloc()};
    if (!packet) {
        fail(AVERROR(ENOMEM));
    }
    const auto allDone = [&] {
        return std::all_of(writers.begin(), writers.end(),
                           [](const auto& entry) { return entry.second->done(); });
    };
    // A read error ends the input: a damaged or truncated file gives what can be read, as
    // its analysis did.
    while (!allDone() && input.readPacket(packet.get()) >= 0) {
        checkCancel(control);
        if (const auto found = writers.find(packet->stream_index); found != writers.end()) {
            const AVStream& st = *ctx->streams[packet->stream_index];
            meter.at(*packet, st, recordingStart(*ctx, st));
            found->second->add(*packet);
        }
        av_packet_unref(packet.get());
    }
    checkCancel(control);
    for (auto& entry : writers) {
        entry.second->finish();
    }
    checkCancel(control);
    muxer.finish();
    file.commit();
    return written;
}

} // namespace sorvane::media
