#pragma once
// The work of one export, run by the session's thread: reads the input once, in order,
// hands the packets of its first audio and first video stream to the track writers the
// preset calls for, and completes the output file. Passthrough first reads the video's
// packets once more to find key frames and clean cuts. Throws MediaError on failure and
// ExportCancelled once `cancelled` is seen (checked at every packet).
// Internal to platform/media/.

#include "platform/media/ExportSession.h"

#include <atomic>

namespace sorvane::media {

struct ExportCancelled {};

struct ExportControl {
    const std::atomic<bool>& cancelled;
    std::atomic<double>& progress;
};

// Returns the length of the written file in seconds.
double runExport(const ExportRequest& request, const ExportControl& control);

// Whether the encoders the preset needs are there.
[[nodiscard]] bool encodersAvailable(ExportPreset preset);

} // namespace sorvane::media
