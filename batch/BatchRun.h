#pragma once
// The decisions of a batch run, free of threads and files: the settings a preset runs
// with, where an item's output goes, and which status an outcome gives.

#include "batch/BatchItem.h"
#include "model/Records.h"

#include <exception>

namespace sorvane::batch {

// The preset's values (custom counts as standard), always frame-accurate.
[[nodiscard]] TambleSettings runSettings(Sensitivity sensitivity);

// The name of a shortened copy: the "file.suffix" format filled with the source's file
// name without its last extension, a dot and `extension`.
[[nodiscard]] QString outputFileName(const QString& source, const QString& extension);
// That name next to the input.
[[nodiscard]] QString outputPathFor(const QString& input, const QString& extension);

// At most 80 user-perceived characters (grapheme clusters); longer texts are cut there
// and get "…".
[[nodiscard]] QString shortened(const QString& description);

// The status an analysis failure gives (skipped for no sound or all silent, failed
// otherwise), and a write failure.
[[nodiscard]] BatchItemStatus statusForAnalysisError(const std::exception_ptr& error);
[[nodiscard]] BatchItemStatus statusForWriteError(const std::exception_ptr& error);

// Removed time at most this long counts as nothing to remove.
inline constexpr double kNothingToRemove = 0.01;

} // namespace sorvane::batch
