#pragma once
// What the result panel says in each phase, as pure functions of the model's values: how
// much an analysis removes, the hero percentage, whether saving makes sense, and every
// text the panel shows (with the audio and video variants). Any thread; no state.

#include "model/Records.h"

#include <QString>

#include <optional>

namespace sorvane::ui {

// The whole percentage of a fraction, cut toward zero (0.999 is 99, two thirds 66). A
// fraction that is a whole percentage in decimal (0.29) is not lost to binary rounding.
[[nodiscard]] int wholePercent(double fraction);

// Seconds the analysis leaves out; 0 without an analysis.
[[nodiscard]] double removedSeconds(const std::optional<Analysis>& analysis);

// Saving is offered once at least 0.01 s would be removed.
[[nodiscard]] bool canSave(const std::optional<Analysis>& analysis);

// The share removed as a whole percentage, absent when nothing would be removed.
[[nodiscard]] std::optional<int> heroPercent(const std::optional<Analysis>& analysis);

enum class Summary { none, noPauses, allKept, found };
[[nodiscard]] Summary summaryKind(const std::optional<Analysis>& analysis);

// While the analysis has reported at most 1 %, an indeterminate indicator shows instead of
// a bar, with the "result.analyzing" text beside it.
[[nodiscard]] bool analysisIndeterminate(double analysisProgress);

[[nodiscard]] QString foundText(const Analysis& analysis);
// "1:40 → 1:03": the duration, then the length of the shortened file.
[[nodiscard]] QString lengthsText(const Analysis& analysis);
[[nodiscard]] QString heroText(int percent);
[[nodiscard]] QString savingPercentText(double progress);

// Without an analysis a file counts as a video (the video texts are the default).
[[nodiscard]] QString saveButtonText(const std::optional<Analysis>& analysis);
[[nodiscard]] QString savingText(const std::optional<Analysis>& analysis);
[[nodiscard]] QString savePanelMessage(const Analysis& analysis);

// "Saved talk.mp4 (1:03)": the file's name and how long it lasts as written.
[[nodiscard]] QString doneText(const QString& outputPath, double writtenSeconds);
[[nodiscard]] QString failedText(const std::optional<QString>& errorMessage);

} // namespace sorvane::ui
