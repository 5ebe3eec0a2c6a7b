#include "engine/TambleEngine.h"

#include "platform/media/ExportSession.h"

namespace sorvane {

TambleEngine::TambleEngine() = default;
TambleEngine::~TambleEngine() = default;

void TambleEngine::cancel() {
    m_cancelRequested.store(true);
    std::shared_ptr<media::ExportSession> session;
    {
        std::lock_guard lock{m_exportMutex};
        session = m_exportSession;
    }
    if (session) {
        session->cancel();
    }
}

void TambleEngine::setExportSession(std::shared_ptr<media::ExportSession> session) {
    std::lock_guard lock{m_exportMutex};
    m_exportSession = std::move(session);
}

} // namespace sorvane
