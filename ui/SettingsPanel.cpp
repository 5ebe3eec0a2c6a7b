/*
 * Builds the settings controls and keeps them in step with the model, which holds the values. A
 * user's choice or slider move is written to the model; showSensitivity and showSettings read it
 * back into the widgets, on the model's change signals and once at the end of construction. The
 * slider rows are built by one function and kept in m_rows under their field's index, and both
 * slide and showSettings rely on SettingsLogic to convert between positions and values.
 */
#include "ui/SettingsPanel.h"

#include "model/Localization.h"
#include "ui/Brand.h"
#include "ui/Fonts.h"
#include "ui/SegmentedPicker.h"
#include "ui/Text.h"
#include "ui/ViewKit.h"
#include "ui/WindowLogic.h"
#include "workflow/AppModel.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QVBoxLayout>

namespace sorvane::ui {

namespace {

// Fixed widths for title and value make the sliders stacked in the advanced box start and end at
// the same place, and keep a slider from changing length as its value text changes.
constexpr int kTitleWidth = 185;
constexpr int kValueWidth = 60;

QLabel* titleLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel{text, parent};
    label->setFixedWidth(kTitleWidth);
    return label;
}

// The enumerator's number is the place in m_rows: thresholdDB is 0, shortenTo is 4. m_rows
// therefore needs room for each SliderField.
int indexOf(SliderField field) {
    return static_cast<int>(field);
}

} // namespace

SettingsPanel::SettingsPanel(AppModel& model, QWidget* parent) : QWidget{parent}, m_model{model} {
    auto* column = new QVBoxLayout{this};
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* heading = new QLabel{qtext(l10n::text("sensitivity.title")), this};
    heading->setFont(fonts::headline(heading->font()));
    column->addWidget(heading);

    QStringList titles;
    // Segments follow the order of allSensitivities, and a chosen index is looked up there again.
    // showSensitivity instead casts the enumerator to an index, so that list has to stay in
    // enumerator order or the wrong segment would be raised.
    for (const Sensitivity s : allSensitivities) {
        titles.append(QString::fromStdString(title(s)));
    }
    m_presets = new SegmentedPicker{titles, this};
    m_presets->setAccessibleName(qtext(l10n::text("sensitivity.title")));
    for (int i = 0; i < m_presets->count(); ++i) {
        m_presets->segment(i)->setAccessibleDescription(
            QString::fromStdString(hint(allSensitivities.at(static_cast<std::size_t>(i)))));
    }
    connect(m_presets, &SegmentedPicker::chosen, this,
            [this](int index) { m_model.setSensitivity(allSensitivities.at(index)); });
    column->addWidget(m_presets);

    m_hint = makeSecondaryLabel({}, true, this);
    m_hint->setWordWrap(true);
    column->addWidget(m_hint);

    // How a cut pause is cut: independent of the preset, like the save mode.
    auto* pauseRow = new QHBoxLayout;
    pauseRow->addWidget(titleLabel(qtext(l10n::text("pauses.title")), this));
    m_pauses = new SegmentedPicker{
        {qtext(l10n::text("pauses.remove")), qtext(l10n::text("pauses.shorten"))}, this};
    m_pauses->setToolTip(qtext(l10n::text("pauses.help")));
    m_pauses->setAccessibleName(qtext(l10n::text("pauses.title")));
    m_pauses->setAccessibleDescription(qtext(l10n::text("pauses.help")));
    // Takes a copy of the current settings, changes one member and hands the whole back, so the
    // other values stay. Index 1 is the second label, shorten; showSettings uses the same mapping.
    connect(m_pauses, &SegmentedPicker::chosen, this, [this](int index) {
        TambleSettings settings = m_model.settings();
        settings.pauseHandling = index == 1 ? PauseHandling::shorten : PauseHandling::remove;
        m_model.setSettings(settings);
    });
    pauseRow->addWidget(m_pauses, 1);
    column->addLayout(pauseRow);
    m_shortenRow =
        makeSliderRow(qtext(l10n::text("pauses.shortenTo")), SliderField::shortenTo, this);
    column->addWidget(m_shortenRow);

    m_advanced = new RoundedBox{8.0, Brand::secondary(palette(), 0.08), this};
    auto* box = new QVBoxLayout{m_advanced};
    box->setContentsMargins(10, 10, 10, 10);
    box->setSpacing(8);
    box->addWidget(makeSliderRow(qtext(l10n::text("advanced.threshold")), SliderField::thresholdDB,
                                 m_advanced));
    box->addWidget(
        makeSliderRow(qtext(l10n::text("advanced.minPause")), SliderField::minPause, m_advanced));
    box->addWidget(
        makeSliderRow(qtext(l10n::text("advanced.padding")), SliderField::padding, m_advanced));
    QWidget* dropRow = makeSliderRow(qtext(l10n::text("advanced.dropSounds")),
                                     SliderField::dropSounds, m_advanced);
    // Set on the row alone: Qt passes a tooltip request from a child without its own tooltip up to
    // the parent, so title, slider and value all show it.
    dropRow->setToolTip(qtext(l10n::text("advanced.dropSounds.help")));
    box->addWidget(dropRow);

    auto* saveRow = new QHBoxLayout;
    saveRow->addWidget(titleLabel(qtext(l10n::text("advanced.save")), m_advanced));
    m_saveMode = new SegmentedPicker{
        {qtext(l10n::text("advanced.save.accurate")), qtext(l10n::text("advanced.save.fast"))},
        m_advanced};
    m_saveMode->setToolTip(qtext(l10n::text("advanced.save.help")));
    m_saveMode->setAccessibleName(qtext(l10n::text("advanced.save")));
    m_saveMode->setAccessibleDescription(qtext(l10n::text("advanced.save.help")));
    connect(m_saveMode, &SegmentedPicker::chosen, this, [this](int index) {
        TambleSettings settings = m_model.settings();
        // Index 0 is the accurate label, so the order of the two labels above and the mapping in
        // showSettings must change together.
        settings.frameAccurate = index == 0;
        m_model.setSettings(settings);
    });
    saveRow->addWidget(m_saveMode, 1);
    box->addLayout(saveRow);
    column->addWidget(m_advanced);

    // Both signals lead to the same function because the advanced box's visibility depends on the
    // preset and on the model's flag together.
    connect(&m_model, &AppModel::sensitivityChanged, this, &SettingsPanel::showSensitivity);
    connect(&m_model, &AppModel::showAdvancedChanged, this, &SettingsPanel::showSensitivity);
    connect(&m_model, &AppModel::settingsChanged, this, &SettingsPanel::showSettings);
    // Disabling the panel disables its child widgets too, so no control needs its own phase check.
    connect(&m_model, &AppModel::phaseChanged, this,
            [this] { setEnabled(settingsEnabled(m_model.phase())); });
    // The signals only tell of later changes, so the present state is shown here by hand. This has
    // to come after all five slider rows exist, since showSettings goes through every entry of
    // m_rows.
    showSensitivity();
    showSettings();
    setEnabled(settingsEnabled(m_model.phase()));
}

// Returns a row the caller still has to place in a layout. The slider stays at 0 and the value
// label empty until showSettings fills them.
QWidget* SettingsPanel::makeSliderRow(const QString& title, SliderField field, QWidget* parent) {
    auto* row = new QWidget{parent};
    auto* layout = new QHBoxLayout{row};
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(titleLabel(title, row));

    auto* slider = new QSlider{Qt::Horizontal, row};
    // The slider runs over whole step numbers, not values: padding, 0 to 0.5 by 0.05, becomes 0 to
    // 10.
    slider->setRange(0, gridOf(field).last());
    slider->setSingleStep(1);
    // Qt's default page step is 10, which would cross the entire padding grid in one press.
    slider->setPageStep(1);
    // Its position is a step number; the value it stands for is told in the description.
    slider->setAccessibleName(title);
    connect(slider, &QSlider::valueChanged, this,
            [this, field](int position) { slide(field, position); });
    layout->addWidget(slider, 1);

    auto* value = makeSecondaryLabel({}, false, row);
    value->setFont(fonts::tabularDigits(value->font()));
    value->setFixedWidth(kValueWidth);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(value);

    m_rows.at(indexOf(field)) = {slider, value};
    return row;
}

QSlider* SettingsPanel::slider(SliderField field) const {
    return m_rows.at(indexOf(field)).slider;
}

QLabel* SettingsPanel::valueLabel(SliderField field) const {
    return m_rows.at(indexOf(field)).value;
}

// Runs for the user's moves only, as showSettings blocks the slider's signal. Padding at position
// 3 is written as 0.15, and the preset then becomes custom; moving the shortened length leaves the
// preset alone.
void SettingsPanel::slide(SliderField field, int position) {
    m_model.setSettings(withField(m_model.settings(), field, gridOf(field).valueAt(position)));
    if (makesCustom(field)) {
        m_model.assignSensitivity(Sensitivity::custom);
    }
}

void SettingsPanel::showSensitivity() {
    const Sensitivity s = m_model.sensitivity();
    // Selecting a segment from code does not come back as a choice, because the picker forwards
    // only clicks; so this cannot set the preset again.
    m_presets->setSelected(static_cast<int>(s));
    m_hint->setText(QString::fromStdString(hint(s)));
    m_advanced->setVisible(advancedVisible(s, m_model.showAdvanced()));
}

void SettingsPanel::showSettings() {
    const TambleSettings& settings = m_model.settings();
    for (const SliderField field :
         {SliderField::thresholdDB, SliderField::minPause, SliderField::padding,
          SliderField::dropSounds, SliderField::shortenTo}) {
        const SliderRow& row = m_rows.at(indexOf(field));
        const double value = fieldOf(settings, field);
        // Showing the model's value is not a user's move.
        const QSignalBlocker quiet{row.slider};
        // Unblocked, this would call slide, which would write the snapped value to the model and
        // turn a preset into custom. With a padding of 0.12 the slider goes to position 2, worth
        // 0.10, while the label still reads 0.12 because its text is made from the model's value.
        row.slider->setValue(gridOf(field).positionOf(value));
        row.value->setText(valueText(field, value));
        row.slider->setAccessibleDescription(row.value->text());
    }
    m_saveMode->setSelected(settings.frameAccurate ? 0 : 1);
    const bool shortening = settings.pauseHandling == PauseHandling::shorten;
    m_pauses->setSelected(shortening ? 1 : 0);
    // The hidden row was still filled in the loop above, so it appears with the current length
    // when shortening is chosen.
    m_shortenRow->setVisible(shortening);
}

} // namespace sorvane::ui
