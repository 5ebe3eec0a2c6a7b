/*
 * Lets another thread stop a running export through a mutex-guarded slot, with an atomic flag
 * covering the time before a session exists.
 */
#include "engine/TambleEngine.h"

#include "engine/LevelCache.h"

#include "platform/media/ExportSession.h"

namespace sorvane {

TambleEngine::TambleEngine(std::shared_ptr<LevelCache> levelCache)
    : m_levelCache{std::move(levelCache)} {}
TambleEngine::~TambleEngine() = default;

void TambleEngine::cancel() {
    // Set before reading the slot: encode() fills the slot, then checks the flag, so neither order
    // loses the cancel.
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
