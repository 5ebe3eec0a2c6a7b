/*
 * Assembles the view for a single recording and keeps its header in step with the model. Three
 * model signals lead to the one slot showFile, which reads all the header's fields afresh, so it
 * does not matter which signal comes first. The header's button merely emits pickRequested, and
 * WorkScreen passes that on. The other sections receive the model directly and are not wired to
 * each other here.
 */
#include "ui/WorkScreen.h"

#include "model/Localization.h"
#include "platform/files/Paths.h"
#include "ui/Brand.h"
#include "ui/Fonts.h"
#include "ui/PreviewSection.h"
#include "ui/ResultPanel.h"
#include "ui/SettingsPanel.h"
#include "ui/ViewKit.h"
#include "ui/WindowLogic.h"
#include "workflow/AppModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace sorvane::ui {

FileHeader::FileHeader(AppModel& model, QWidget* parent) : QWidget{parent}, m_model{model} {
    auto* row = new QHBoxLayout{this};
    row->setContentsMargins(0, 0, 0, 0);
    m_symbol = new SymbolView{QStringLiteral("film"), 18, this};
    m_symbol->setBrush(Brand::secondary(palette()));
    QSizePolicy symbolPolicy = m_symbol->sizePolicy();
    // A layout normally gives a hidden widget's space away; retaining it stops the name from
    // shifting sideways once the symbol is known.
    symbolPolicy.setRetainSizeWhenHidden(true);
    m_symbol->setSizePolicy(symbolPolicy);
    m_name = new ElidedLabel{Qt::ElideMiddle, this};
    m_name->setFont(fonts::headline(font()));
    m_duration = makeSecondaryLabel({}, false, this);
    m_duration->setFont(fonts::tabularDigits(m_duration->font()));
    m_otherFile = new QPushButton{QString::fromStdString(l10n::text("header.otherFile")), this};
    connect(m_otherFile, &QPushButton::clicked, this, &FileHeader::pickRequested);
    row->addWidget(m_symbol);
    // The name takes the spare width, and being elided it is also the part that gives way in a
    // narrow window.
    row->addWidget(m_name, 1);
    row->addWidget(m_duration);
    row->addSpacing(8);
    row->addWidget(m_otherFile);

    for (auto signal :
         {&AppModel::inputURLChanged, &AppModel::analysisChanged, &AppModel::phaseChanged}) {
        connect(&m_model, signal, this, &FileHeader::showFile);
    }
    // The signals report changes only, so the state the model already has is shown by a direct
    // call.
    showFile();
}

// During a repeated analysis the model keeps its earlier result, so symbol and duration stay in
// place; after a new file is loaded there is none, and the duration is hidden until it is
// measured.
void FileHeader::showFile() {
    const std::optional<Analysis>& analysis = m_model.analysis();
    const QString symbol = headerSymbol(analysis, m_model.inputURL());
    m_symbol->setSymbol(symbol);
    // Until the kind of recording is known the place stays empty, and the name keeps its.
    m_symbol->setVisible(!symbol.isEmpty());
    m_name->setText(m_model.inputURL() ? files::displayFileName(*m_model.inputURL()) : QString{});
    m_duration->setVisible(analysis.has_value());
    if (analysis) {
        m_duration->setText(QString::fromStdString(formatTime(analysis->duration)));
    }
    // This matches AppModel::load, which ignores a new file while encoding.
    m_otherFile->setEnabled(otherFileEnabled(m_model.phase()));
}

WorkScreen::WorkScreen(AppModel& model, const WindowServices& services, QWidget* parent)
    : QWidget{parent} {
    auto* column = new QVBoxLayout{this};
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);
    m_header = new FileHeader{model, this};
    connect(m_header, &FileHeader::pickRequested, this, &WorkScreen::pickRequested);
    m_preview = new PreviewSection{model, this};
    m_settings = new SettingsPanel{model, this};
    m_result = new ResultPanel{model, services, this};
    column->addWidget(m_header);
    // Only the preview has a stretch factor, so it absorbs the extra height of a taller window.
    column->addWidget(m_preview, 1);
    column->addWidget(makeDivider(this));
    column->addWidget(m_settings);
    column->addWidget(makeDivider(this));
    column->addWidget(m_result);
    // Without the preview (a file that failed before it was measured) the room a taller
    // window has goes below the last section instead of opening gaps between them.
    column->addStretch(0);
}

} // namespace sorvane::ui
