/*
 * Turns the status variant of a batch item into one complete RowLook value, which BatchRow then
 * applies to its widgets. Each branch names only the fields that differ from the defaults in
 * RowLook, so an omitted tone is secondary and an omitted flag is off. The two predicates on the
 * running state are read by BatchView when a run starts or stops.
 */
#include "ui/BatchLogic.h"

#include "model/Localization.h"
#include "ui/ResultLogic.h"
#include "ui/Text.h"

#include <type_traits>

namespace sorvane::ui {

RowLook rowLook(const BatchItemStatus& status) {
    return std::visit(
        [](const auto& s) -> RowLook {
            using S = std::decay_t<decltype(s)>;
            // The branch is picked at compile time for each alternative, so it may use members
            // that only this status has, such as progress or reason.
            if constexpr (std::is_same_v<S, BatchStatus::Waiting>) {
                return {.symbol = QStringLiteral("circle"),
                        .iconTone = Tone::tertiary,
                        .trailing = qtext(l10n::text("batch.row.waiting")),
                        .textTone = Tone::tertiary};
            } else if constexpr (std::is_same_v<S, BatchStatus::Analyzing>) {
                // No symbol is given with a spinner, since the row hides the symbol while the
                // spinner shows.
                return {.spinner = true, .trailing = qtext(l10n::text("batch.row.analyzing"))};
            } else if constexpr (std::is_same_v<S, BatchStatus::Encoding>) {
                return {.spinner = true,
                        .trailing =
                            qtext(l10n::format("batch.row.percent", wholePercent(s.progress))),
                        .tabularDigits = true};
            } else if constexpr (std::is_same_v<S, BatchStatus::Done>) {
                return {.symbol = QStringLiteral("checkmark.circle.fill"),
                        .iconTone = Tone::green,
                        .trailing = qtext(
                            l10n::format("batch.row.removed", wholePercent(s.removedFraction))),
                        .textTone = Tone::green,
                        .tabularDigits = true,
                        .reveal = true};
            } else if constexpr (std::is_same_v<S, BatchStatus::Skipped>) {
                return {.symbol = QStringLiteral("minus.circle"), .trailing = s.reason};
            } else {
                // Whatever is not matched above lands here and must have a message member. A new
                // status without one fails to compile until it gets its own branch.
                return {.symbol = QStringLiteral("exclamationmark.triangle.fill"),
                        .iconTone = Tone::orange,
                        .trailing = s.message,
                        .textTone = Tone::orange,
                        .elideAtEnd = true};
            }
        },
        status);
}

bool clearVisible(bool running) {
    return !running;
}

bool presetPickerEnabled(bool running) {
    return !running;
}

} // namespace sorvane::ui
