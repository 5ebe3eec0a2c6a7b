#include "engine/TambleEngine.h"
#include "engine/TambleError.h"

namespace sorvane {

void TambleEngine::encode(const std::filesystem::path&, const std::filesystem::path&,
                          const Analysis&, const TambleSettings&, const Progress&) {
    m_cancelRequested.store(false);
    throw TambleError::exportFailed("not available yet");
}

} // namespace sorvane
