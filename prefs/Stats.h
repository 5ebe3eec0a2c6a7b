#pragma once
// The running total of pause time removed, "totalSecondsSaved" in the preference store,
// and the short phrase that shows it. GUI thread (the batch run hops here to add).

#include "platform/settings/PreferenceStore.h"

#include <string>

namespace sorvane::Stats {

// Adds `seconds` to the total; does nothing unless seconds > 0 (NaN included).
void add(PreferenceStore& store, double seconds);

// The stored total; absent or not a number reads as 0.
[[nodiscard]] double total(const PreferenceStore& store);

// "N seconds/minutes/hours": the unit from the thresholds 60 s and 3600 s (inclusive),
// chosen before rounding, the number with "%.0f" (halves to even).
[[nodiscard]] std::string savedDescription(const PreferenceStore& store);
[[nodiscard]] std::string savedDescription(double totalSeconds);

} // namespace sorvane::Stats
