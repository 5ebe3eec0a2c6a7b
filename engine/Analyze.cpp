#include "engine/TambleEngine.h"
#include "engine/TambleError.h"

namespace sorvane {

Analysis TambleEngine::analyze(const std::filesystem::path&, const TambleSettings&,
                               const Progress&) {
    m_cancelRequested.store(false);
    throw TambleError::unreadable("not available yet");
}

} // namespace sorvane
