#pragma once
// An export in flight: the composition of one input written to one output file on a
// thread of its own. The engine starts it, keeps it in a slot so that cancel() from
// another thread can reach it, polls its progress while it waits for the end, and reads
// the outcome. The output appears at its destination only once complete (see OutputFile):
// a failed or cancelled export leaves the destination as it was.
// Free of libav: the engine includes this.

#include "model/Records.h"
#include "platform/media/Composition.h"
#include "platform/media/EncodeChunks.h"
#include "platform/media/MediaError.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace sorvane::media {

class MediaInput;

// How the kept spans are written.
enum class ExportPreset {
    appleM4A,       // sound only, decoded and encoded to AAC
    highestQuality, // video re-encoded with libx264, sound to AAC
    passthrough,    // streams copied; video spans start at key frames
};

// The preset for an input: sound-only inputs become M4A whatever the mode; video is
// re-encoded when the cuts must fall exactly where the keeps say, copied otherwise.
[[nodiscard]] constexpr ExportPreset choosePreset(bool hasVideo, bool frameAccurate) {
    if (!hasVideo) {
        return ExportPreset::appleM4A;
    }
    return frameAccurate ? ExportPreset::highestQuality : ExportPreset::passthrough;
}

enum class ExportStatus { waiting, exporting, completed, failed, cancelled };

// A copied video with this much data or more gets room for its index left in front of the
// data, so that the data need not be moved up for it at the end; below it the move is quick.
inline constexpr std::int64_t kReserveIndexRoomFrom = std::int64_t{64} * 1024 * 1024;

struct ExportRequest {
    std::shared_ptr<MediaInput> input; // its first audio and video streams are used
    std::filesystem::path output;
    OutputFileType fileType{OutputFileType::appleM4A};
    ExportPreset preset{ExportPreset::appleM4A};
    Composition composition;
    bool optimizeForNetworkUse{true}; // the index at the front of the file
    // How re-encoded sound is spread over threads (by default, on every core for outputs
    // of a minute or more).
    EncodeChunking audioChunking{};
    // Copied video of this many bytes and more is written with room for its index in front.
    std::int64_t reserveIndexRoomFrom{kReserveIndexRoomFrom};
};

class ExportSession {
public:
    virtual ~ExportSession() = default;

    // Starts the export in the background; once.
    virtual void start() = 0;
    // Asks the export to stop as soon as it can; returns at once; any thread.
    virtual void cancel() = 0;
    // Waits until the export has ended or `timeout` has passed; true once it has ended.
    [[nodiscard]] virtual bool waitFor(std::chrono::milliseconds timeout) = 0;
    // 0 up to just below 1, as far as the export has come. Any thread.
    [[nodiscard]] virtual double progress() const = 0;
    [[nodiscard]] virtual ExportStatus status() const = 0;
    // The failure, once failed (none when nothing said why).
    [[nodiscard]] virtual std::optional<MediaError> error() const = 0;
    // How long the written file lasts, once completed: the composition's length, or more
    // where a copied picture had to start its spans at earlier key frames. 0 before.
    [[nodiscard]] virtual double writtenSeconds() const = 0;
};

// Whether stream `stream` of `input` can be copied as it is into a file of `type`; a
// passthrough export re-encodes the streams that cannot.
[[nodiscard]] bool canCopyStream(const MediaInput& input, int stream, OutputFileType type);

// Throws MediaError when an export to `destination` could not write there: the name is
// taken by something that is not a regular file, or its folder is missing or not
// writable. Cheap; for refusing before the work that precedes an export.
void checkDestination(const std::filesystem::path& destination);

// A session for the request, not yet started; none when no encoder for its preset exists.
[[nodiscard]] std::shared_ptr<ExportSession> makeExportSession(ExportRequest request);

} // namespace sorvane::media
