#pragma once
// The settings panel of the work screen: the four-segment preset picker with its hint,
// and the advanced box (shown for the custom preset, and for good once the model has
// opened it) with the three stepped sliders and the save-mode picker. The panel keeps no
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

private:
    struct SliderRow {
        QSlider* slider{nullptr};
        QLabel* value{nullptr};
    };

    [[nodiscard]] QWidget* makeSliderRow(const QString& title, SliderField field);
    void showSensitivity();
    void showSettings();
    void slide(SliderField field, int position);

    AppModel& m_model;
    SegmentedPicker* m_presets;
    QLabel* m_hint;
    QWidget* m_advanced;
    std::array<SliderRow, 3> m_rows{};
    SegmentedPicker* m_saveMode{nullptr};
};

} // namespace sorvane::ui
