#pragma once
// The settings panel of the work screen: the four-segment preset picker with its hint,
// the pause handling picker (remove, or shorten to a length set by its own slider), and
// the advanced box (shown for the custom preset, and for good once the model has
// opened it) with the three stepped sliders, the dropped sounds' limit and the save-mode
// picker. The panel keeps no
// values: it shows the model after every announced change and writes the model's
// settings and preset directly (a slider writes its one field, then sets custom). The
// whole panel is disabled while saving. GUI thread only.

#include "ui/SettingsLogic.h"

#include <QWidget>

#include <array>

class QLabel;
class QSlider;

namespace sorvane {
class AppModel;
}

namespace sorvane::ui {

class SegmentedPicker;

class SettingsPanel : public QWidget {
    Q_OBJECT
public:
    explicit SettingsPanel(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] SegmentedPicker* presetPicker() const { return m_presets; }
    [[nodiscard]] QLabel* hintLabel() const { return m_hint; }
    [[nodiscard]] QWidget* advancedBox() const { return m_advanced; }
    [[nodiscard]] QSlider* slider(SliderField field) const;
    [[nodiscard]] QLabel* valueLabel(SliderField field) const;
    [[nodiscard]] SegmentedPicker* saveModePicker() const { return m_saveMode; }
    [[nodiscard]] SegmentedPicker* pausePicker() const { return m_pauses; }
    // The "Shorten to" row, shown while shortening.
    [[nodiscard]] QWidget* shortenRow() const { return m_shortenRow; }

private:
    struct SliderRow {
        QSlider* slider{nullptr};
        QLabel* value{nullptr};
    };

    [[nodiscard]] QWidget* makeSliderRow(const QString& title, SliderField field, QWidget* parent);
    void showSensitivity();
    void showSettings();
    void slide(SliderField field, int position);

    AppModel& m_model;
    SegmentedPicker* m_presets;
    QLabel* m_hint;
    QWidget* m_advanced;
    std::array<SliderRow, kSliderFieldCount> m_rows{};
    SegmentedPicker* m_saveMode{nullptr};
    SegmentedPicker* m_pauses{nullptr};
    QWidget* m_shortenRow{nullptr};
};

} // namespace sorvane::ui
