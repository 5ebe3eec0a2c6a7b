#pragma once
// What a finished write leaves behind, whoever wrote it: the removed time joins the
// running savings total and, when a notice is given, the completion sound plays and the
// notice is posted. Both happen on the application's (GUI) thread through its event loop,
// so they may be asked for from a work queue, and they happen whether or not the model
// that asked still exists by then. Missing services are skipped.

#include "platform/Services.h"

#include <QString>

#include <optional>

namespace sorvane::jobs {

// Title and body of a completion notice, already localized.
struct Notice {
    QString title;
    QString body;
};

// Any thread. `seconds` at or below 0 leaves the total as it is.
void recordSaving(const Services& services, double seconds,
                  std::optional<Notice> notice = std::nullopt);

// GUI thread: the completion sound, then the notice.
void announceCompletion(const Services& services, const Notice& notice);

} // namespace sorvane::jobs
