#include "engine/TambleEngine.h"
#include "engine/TambleError.h"
#include "model/Localization.h"
#include "platform/media/Composition.h"
#include "platform/media/ExportSession.h"
#include "platform/media/MediaInput.h"

#include <chrono>

namespace sorvane {

namespace {

constexpr std::chrono::milliseconds kPollInterval{200};

} // namespace

void TambleEngine::checkDestination(const std::filesystem::path& output) {
    try {
        media::checkDestination(output);
    } catch (const media::MediaError& e) {
        throw TambleError::exportFailed(mediaDescription(e));
    }
}

double TambleEngine::encode(const std::filesystem::path& input, const std::filesystem::path& output,
                            const Analysis& analysis, const TambleSettings& settings,
                            const Progress& onProgress) {
    m_cancelRequested.store(false);

    // Failures to open or read the input pass through unchanged.
    std::shared_ptr<media::MediaInput> asset =
        media::MediaInput::open(input, media::MediaInput::Use::exporting);
    if (asset->audioStreams().empty()) {
        throw TambleError::noAudioTrack();
    }
    const bool hasVideo = !asset->videoStreams().empty();

    // The keeps, end to end. One reading in order must be able to produce them.
    media::Composition composition = media::Composition::fromKeeps(analysis.keeps);
    if (composition.empty() || !composition.inSourceOrder()) {
        throw TambleError::exportFailed(l10n::text("diag.composition"));
    }

    auto session = media::makeExportSession({
        .input = std::move(asset),
        .output = output,
        .fileType = analysis.outputFileType,
        .preset = media::choosePreset(hasVideo, settings.frameAccurate),
        .composition = std::move(composition),
        .optimizeForNetworkUse = true,
    });
    if (!session) {
        throw TambleError::exportFailed(l10n::text("diag.noEncoder"));
    }

    {
        setExportSession(session);
        // The slot is emptied when this block ends, before the outcome is looked at;
        // should the progress callback throw, the export is cancelled rather than left
        // running unseen.
        struct Release {
            TambleEngine& engine;
            media::ExportSession& session;
            bool ended{false};
            ~Release() {
                if (!ended) {
                    session.cancel();
                }
                engine.setExportSession(nullptr);
            }
        } release{*this, *session};
        // A cancel that came while the export was being prepared must not be lost.
        if (m_cancelRequested.load()) {
            session->cancel();
        }
        session->start();
        while (!session->waitFor(kPollInterval)) {
            if (onProgress) {
                onProgress(session->progress());
            }
        }
        release.ended = true;
    }

    switch (session->status()) {
    case media::ExportStatus::completed:
        if (onProgress) {
            onProgress(1.0);
        }
        return session->writtenSeconds();
    case media::ExportStatus::cancelled:
        throw TambleError::cancelled();
    default: {
        const std::optional<media::MediaError> error = session->error();
        throw TambleError::exportFailed(error ? mediaDescription(*error)
                                              : l10n::text("diag.unknown"));
    }
    }
}

} // namespace sorvane
