#pragma once
// The settings panel's arithmetic as pure functions: the step grids of the three advanced
// sliders (an integer slider position stands for one grid value, so every value written
// lies on the grid), the value texts, and the edits the controls make to the settings.
// Any thread; no state.

#include "model/Records.h"

#include <QString>

namespace sorvane::ui {

// A closed range walked in equal steps: position 0 is `lower`, position last() `upper`.
struct StepGrid {
    double lower;
    double upper;
    double step;

    [[nodiscard]] int last() const;
    // The nearest position of `value`, clamped to the grid.
    [[nodiscard]] int positionOf(double value) const;
    // The grid value at `position` (clamped), as the decimal it stands for: 0.15, not
    // 0.15000000000000002.
    [[nodiscard]] double valueAt(int position) const;
};

inline constexpr StepGrid kThresholdGrid{-60.0, -20.0, 1.0};
inline constexpr StepGrid kMinPauseGrid{0.2, 2.0, 0.1};
inline constexpr StepGrid kPaddingGrid{0.0, 0.5, 0.05};
inline constexpr StepGrid kShortenGrid{kShortestShortenedPause, kLongestShortenedPause, 0.05};
inline constexpr StepGrid kDropSoundsGrid{0.0, kLongestDroppedSound, 0.05};

// "unit.db" with the value as "%.0f"; "unit.seconds" with "%.1f" and "%.2f".
[[nodiscard]] QString thresholdText(double thresholdDB);
[[nodiscard]] QString minPauseText(double minPause);
[[nodiscard]] QString paddingText(double padding);

// The three detection sliders of the advanced box, the dropped sounds' limit (also in the
// advanced box) and the shortened pause's length (beside the pause handling choice).
enum class SliderField { thresholdDB, minPause, padding, dropSounds, shortenTo };
inline constexpr int kSliderFieldCount = 5;

// "advanced.dropSounds.off" for 0, the seconds otherwise.
[[nodiscard]] QString dropSoundsText(double seconds);
// Whether moving the slider makes the preset custom: not for the shortened length, which
// no preset sets.
[[nodiscard]] bool makesCustom(SliderField field);

// `settings` with one field replaced; the others stay as they are.
[[nodiscard]] TambleSettings withField(TambleSettings settings, SliderField field, double value);
[[nodiscard]] double fieldOf(const TambleSettings& settings, SliderField field);
[[nodiscard]] const StepGrid& gridOf(SliderField field);
[[nodiscard]] QString valueText(SliderField field, double value);

// The advanced box shows for the custom preset, and stays once the model has opened it.
[[nodiscard]] bool advancedVisible(Sensitivity sensitivity, bool showAdvanced);

} // namespace sorvane::ui
