#pragma once
// How the batch window shows an item and its controls, as pure functions: each status's
// symbol, colour and trailing text, and what a running batch locks. Any thread; no state.

#include "batch/BatchItem.h"

#include <QString>

namespace sorvane::ui {

enum class Tone { secondary, tertiary, green, orange };

struct RowLook {
    QString symbol{};    // empty while a spinner shows instead
    bool spinner{false}; // analysing and writing
    Tone iconTone{Tone::secondary};
    QString trailing{}; // the status text or percentage
    Tone textTone{Tone::secondary};
    bool tabularDigits{false};
    bool elideAtEnd{false}; // failure messages are cut at their end on one line
    bool reveal{false};     // a finished item offers to show its output

    friend bool operator==(const RowLook&, const RowLook&) = default;
};

[[nodiscard]] RowLook rowLook(const BatchItemStatus& status);

// While a run goes on the list cannot be cleared and its preset not changed.
[[nodiscard]] bool clearVisible(bool running);
[[nodiscard]] bool presetPickerEnabled(bool running);

} // namespace sorvane::ui
