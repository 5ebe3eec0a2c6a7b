/*
 * Translates between slider positions, setting values and the texts shown beside them. A
 * SliderField selects the settings member, the grid and the text format through the parallel
 * switches in withField, fieldOf, gridOf and valueText, so a new field needs a case in each of
 * them. An edit runs from a position through valueAt into withField; display runs the other way,
 * from fieldOf into positionOf and valueText.
 */
#include "ui/SettingsLogic.h"

#include "model/Localization.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

namespace sorvane::ui {

namespace {
// printf's "%.Nf" with a point as decimal separator whatever the process locale is (Qt
// sets the C library's locale from the environment), as the pause list prints: the
// binary value rounded, so 0.25 (exactly a half) gives "0.2" and 0.35 (a little under)
// "0.3".
std::string printed(double value, int decimals) {
    std::array<char, 64> buffer{};
    const auto written = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed, decimals);
    // to_chars writes no terminating null, so the string is built from the written range. A number
    // too long for the 64 characters, such as 1e70 in fixed notation, gives an empty string.
    return written.ec == std::errc{} ? std::string{buffer.data(), written.ptr} : std::string{};
}
} // namespace

int StepGrid::last() const {
    // Rounded because the quotient of two decimals can land just under a whole number, and
    // truncation would then lose the last step. The minimum pause grid gives (2.0 - 0.2) / 0.1 =
    // 18, so positions 0 to 18.
    return static_cast<int>(std::lround((upper - lower) / step));
}

int StepGrid::positionOf(double value) const {
    // NaN and infinities go to position 0 here because lround has no defined result for them.
    if (!std::isfinite(value)) {
        return 0;
    }
    // A padding of 0.12 gives 0.12 / 0.05 = 2.4 and so position 2, which valueAt turns into 0.1: a
    // value off the grid does not survive the round trip.
    return std::clamp(static_cast<int>(std::lround((value - lower) / step)), 0, last());
}

double StepGrid::valueAt(int position) const {
    const double raw = lower + std::clamp(position, 0, last()) * step;
    // The grids have at most two decimals; rounding to a millionth gives the double that
    // the decimal literal would.
    return std::round(raw * 1e6) / 1e6;
}

QString thresholdText(double thresholdDB) {
    return QString::fromStdString(l10n::format("unit.db", printed(thresholdDB, 0)));
}

QString minPauseText(double minPause) {
    return QString::fromStdString(l10n::format("unit.seconds", printed(minPause, 1)));
}

QString paddingText(double padding) {
    return QString::fromStdString(l10n::format("unit.seconds", printed(padding, 2)));
}

QString dropSoundsText(double seconds) {
    // Written as a negated comparison so that NaN and negative values also read as off.
    if (!(seconds > 0.0)) {
        return QString::fromStdString(l10n::text("advanced.dropSounds.off"));
    }
    return QString::fromStdString(l10n::format("unit.seconds", printed(seconds, 2)));
}

bool makesCustom(SliderField field) {
    return field != SliderField::shortenTo;
}

// Works on its own copy and stores the value as given, with no clamping or snapping; callers
// wanting a grid value pass it through valueAt first.
TambleSettings withField(TambleSettings settings, SliderField field, double value) {
    switch (field) {
    case SliderField::dropSounds:
        settings.dropSoundsShorterThan = value;
        break;
    case SliderField::shortenTo:
        settings.shortenTo = value;
        break;
    case SliderField::thresholdDB:
        settings.thresholdDB = value;
        break;
    case SliderField::minPause:
        settings.minPause = value;
        break;
    case SliderField::padding:
        settings.padding = value;
        break;
    }
    return settings;
}

double fieldOf(const TambleSettings& settings, SliderField field) {
    switch (field) {
    case SliderField::dropSounds:
        return settings.dropSoundsShorterThan;
    case SliderField::shortenTo:
        return settings.shortenTo;
    case SliderField::thresholdDB:
        return settings.thresholdDB;
    case SliderField::minPause:
        return settings.minPause;
    case SliderField::padding:
        return settings.padding;
    }
    // Reached only if the field holds something other than the enumerators above.
    return 0.0;
}

// The reference is to a namespace constant, so callers may keep it.
const StepGrid& gridOf(SliderField field) {
    switch (field) {
    case SliderField::dropSounds:
        return kDropSoundsGrid;
    case SliderField::shortenTo:
        return kShortenGrid;
    case SliderField::thresholdDB:
        return kThresholdGrid;
    case SliderField::minPause:
        return kMinPauseGrid;
    case SliderField::padding:
        return kPaddingGrid;
    }
    return kThresholdGrid;
}

QString valueText(SliderField field, double value) {
    switch (field) {
    case SliderField::dropSounds:
        return dropSoundsText(value);
    case SliderField::shortenTo:
        // Shares the two-decimal text with padding because both grids step by 0.05; one decimal
        // would show neighbouring steps alike.
        return paddingText(value);
    case SliderField::thresholdDB:
        return thresholdText(value);
    case SliderField::minPause:
        return minPauseText(value);
    case SliderField::padding:
        return paddingText(value);
    }
    return {};
}

bool advancedVisible(Sensitivity sensitivity, bool showAdvanced) {
    return sensitivity == Sensitivity::custom || showAdvanced;
}

} // namespace sorvane::ui
