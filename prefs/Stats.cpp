/*
 * Keeps one running number in the preference store and words it for display. add() builds on
 * total(), so an unusable stored value counts as 0 and is overwritten by the next addition.
 */
#include "prefs/Stats.h"

#include "model/Localization.h"
#include "prefs/Prefs.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace sorvane::Stats {

namespace {
const QString kTotalKey = QStringLiteral("totalSecondsSaved");

std::string wholeNumber(double value) {
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.0f", value);
    return buffer.data();
}
} // namespace

double total(const PreferenceStore& store) {
    const double seconds = Prefs::number(store, kTotalKey).value_or(0.0);
    // A stored "nan" or "inf" would otherwise swallow each later addition.
    return std::isfinite(seconds) ? seconds : 0.0;
}

void add(PreferenceStore& store, double seconds) {
    // Negated because NaN fails every comparison.
    if (!(seconds > 0.0)) {
        return;
    }
    store.setValue(kTotalKey, total(store) + seconds);
}

std::string savedDescription(double totalSeconds) {
    // Rounding comes after the unit is chosen: 3599 s is 59.98 minutes and shows as 60 minutes,
    // not 1 hour.
    if (totalSeconds >= 3600.0) {
        return l10n::format("saved.hours", wholeNumber(totalSeconds / 3600.0));
    }
    if (totalSeconds >= 60.0) {
        return l10n::format("saved.minutes", wholeNumber(totalSeconds / 60.0));
    }
    return l10n::format("saved.seconds", wholeNumber(totalSeconds));
}

std::string savedDescription(const PreferenceStore& store) {
    return savedDescription(total(store));
}

} // namespace sorvane::Stats
