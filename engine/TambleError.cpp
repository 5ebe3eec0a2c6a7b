#include "engine/TambleError.h"

#include "model/Localization.h"

namespace sorvane {

TambleError::TambleError(Kind kind, std::string detail)
    : m_kind{kind}, m_detail{std::move(detail)}, m_what{description()} {}

std::string TambleError::description() const {
    switch (m_kind) {
    case Kind::unreadable:
        return l10n::format("error.unreadable", m_detail);
    case Kind::exportFailed:
        return l10n::format("error.exportFailed", m_detail);
    case Kind::noAudioTrack:
        return l10n::text("error.noAudio");
    case Kind::noVideoTrack:
        return l10n::text("error.noVideo");
    case Kind::allSilent:
        return l10n::text("error.allSilent");
    case Kind::cancelled:
        return l10n::text("error.cancelled");
    }
    return {};
}

std::optional<TambleError::Kind> errorKind(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const TambleError& e) {
        return e.kind();
    } catch (...) {
        return std::nullopt;
    }
}

bool isCancel(const std::exception_ptr& error) {
    return errorKind(error) == TambleError::Kind::cancelled;
}

std::string userDescription(const std::exception& error) {
    if (const auto* tamble = dynamic_cast<const TambleError*>(&error)) {
        return tamble->description();
    }
    return error.what();
}

std::string userDescription(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return userDescription(e);
    } catch (...) {
        return l10n::text("result.failed");
    }
}

} // namespace sorvane
