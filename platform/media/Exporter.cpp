#include "platform/media/Exporter.h"

#include "platform/media/AudioTranscoder.h"
#include "platform/media/Check.h"
#include "platform/media/MediaInput.h"
#include "platform/media/Muxer.h"
#include "platform/media/OutputFile.h"
#include "platform/media/PacketCopier.h"
#include "platform/media/SpanPlan.h"
#include "platform/media/VideoTranscoder.h"

#include <algorithm>
#include <map>
#include <memory>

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
    ProgressMeter(std::atomic<double>& progress, double base, double weight, double sourceEnd)
        : m_progress{progress}, m_base{base}, m_weight{weight}, m_sourceEnd{sourceEnd} {}

    void at(const AVPacket& packet, const AVStream& stream, std::int64_t start) {
        const std::int64_t ts = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (ts == AV_NOPTS_VALUE || m_sourceEnd <= 0.0) {
            return;
        }
        const double seconds = static_cast<double>(ts - start) * av_q2d(stream.time_base);
        const double fraction = std::clamp(seconds / m_sourceEnd, 0.0, 1.0);
        const double value = std::min(m_base + m_weight * fraction, 0.999);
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

void checkCancel(const ExportControl& control) {
    if (control.cancelled.load()) {
        throw ExportCancelled{};
    }
}

// Presentation and decode times of every packet of the video stream, in decode order,
// from a second opening of the input (the first stays at its start).
std::vector<VideoPacket> scanVideo(const std::filesystem::path& path, int stream,
                                   const ExportControl& control, ProgressMeter& meter) {
    const auto input = MediaInput::open(path);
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
    while (av_read_frame(ctx, packet.get()) >= 0) {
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
                                   .key = (packet->flags & AV_PKT_FLAG_KEY) != 0};
            meter.at(*packet, st, start);
            packets.push_back(info);
        }
        av_packet_unref(packet.get());
    }
    return packets;
}

} // namespace

bool canCopyStream(const MediaInput& input, int stream, OutputFileType type) {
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
    const int audio = input.audioStreams().front();
    const int video = request.preset != ExportPreset::appleM4A && !input.videoStreams().empty()
                          ? input.videoStreams().front()
                          : -1;

    OutputFile file{request.output};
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
    const bool copyAudio =
        request.preset == ExportPreset::passthrough && muxer.canCopy(*ctx->streams[audio]);
    if (request.preset == ExportPreset::passthrough && video >= 0 && !copyVideo &&
        !VideoTranscoder::available()) {
        fail(AVERROR_ENCODER_NOT_FOUND);
    }
    const auto addAudio = [&](const SpanPlan& plan) {
        const AVStream& as = *ctx->streams[audio];
        if (copyAudio) {
            writers[audio] = std::make_unique<AudioPacketCopier>(*ctx, as, plan, muxer);
        } else {
            writers[audio] = std::make_unique<AudioTranscoder>(*ctx, as, plan, muxer);
        }
    };
    if (copyVideo) {
        // The key frame scan reads most of the file once more: a fifth of the work.
        base = 0.2;
        weight = 0.8;
        ProgressMeter scanMeter{control.progress, 0.0, base,
                                planFromComposition(request.composition).sourceEndSeconds()};
        auto packets = scanVideo(request.inputPath, video, control, scanMeter);
        const AVStream& vs = *ctx->streams[video];
        const PassthroughPlan plan = snapToKeyFrames(request.composition, packets, vs.time_base);
        sourceEnd = plan.plan.sourceEndSeconds();
        written = static_cast<double>(plan.plan.duration()) * av_q2d(plan.plan.timeBase);
        writers[video] = std::make_unique<VideoPacketCopier>(vs, plan, std::move(packets), muxer);
        addAudio(plan.plan);
    } else {
        const SpanPlan plan = planFromComposition(request.composition);
        sourceEnd = plan.sourceEndSeconds();
        written = static_cast<double>(plan.duration()) * av_q2d(plan.timeBase);
        if (video >= 0) {
            writers[video] =
                std::make_unique<VideoTranscoder>(*ctx, *ctx->streams[video], plan, muxer);
        }
        addAudio(plan);
    }
    muxer.writeHeader(request.optimizeForNetworkUse);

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
    while (!allDone() && av_read_frame(ctx, packet.get()) >= 0) {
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
