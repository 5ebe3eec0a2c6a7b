#pragma once
// What a failure says to the person in front of the window: one plain sentence on what is
// wrong and what to do, chosen from the kind of failure (the engine's kind, the media
// layer's reason) and whether it happened while measuring or while saving; the technical
// text stays available behind "Details". It also says which way out helps: trying again
// only where a second attempt can succeed, going back to the pauses after a failed save.
// Pure functions; any thread.

#include "workflow/AppModel.h"

#include <QString>

#include <optional>

namespace sorvane::ui {

enum class FailureAction { none, retry, backToPauses };

struct FailureWords {
    QString message;
    // The technical text behind "Details"; empty when it would only repeat the message.
    QString details;
    FailureAction action{FailureAction::none};

    friend bool operator==(const FailureWords&, const FailureWords&) = default;
};

// `failure` and `errorMessage` as the model holds them; `hasAnalysis`: an analysis is
// still on screen (a failed save or re-analysis), so the pauses can be returned to.
[[nodiscard]] FailureWords failureWords(const std::optional<AppModel::Failure>& failure,
                                        const std::optional<QString>& errorMessage,
                                        bool hasAnalysis);

} // namespace sorvane::ui
