#pragma once
// The decisions of a batch run, free of threads and files: the settings a preset runs
// with, where an item's output goes, and which status an outcome gives.

#include "batch/BatchItem.h"
#include "model/Records.h"

#include <QSet>

#include <exception>
#include <vector>

namespace sorvane::batch {

// The preset's values (custom counts as standard), always frame-accurate.
[[nodiscard]] TambleSettings runSettings(Sensitivity sensitivity);

// defaultOutputName of the source, as a QString.
[[nodiscard]] QString outputFileName(const QString& source, const QString& extension);
// That name next to the input.
[[nodiscard]] QString outputPathFor(const QString& input, const QString& extension);

// The absolute, cleaned spelling of a path, for telling paths apart by their text.
[[nodiscard]] QString pathKey(const QString& path);
// `wanted`, or, when its key is in `taken`, the first free of "<name> 2.<ext>",
// "<name> 3.<ext>" and so on.
[[nodiscard]] QString uniqueOutputPath(const QString& wanted, const QSet<QString>& taken);

// For each input, whether it is the output an earlier run wrote for another input of the
// list: in the same folder, named as that input's output ("<name> (shortened).<ext>", of
// any extension, also with the " 2", " 3" … an earlier run added to keep names apart).
// Such files are not shortened again, and the new output of their input replaces them.
[[nodiscard]] std::vector<bool> earlierOutputs(const QStringList& inputs);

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
