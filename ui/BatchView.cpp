/*
 * Shows the batch model as a header, a summary, a scrolling list and a row of controls, and passes
 * the user's choices back to it. Control runs in a circle: a button or picker calls the model, the
 * model signals the change, and the matching show method reads the new state and updates the
 * widgets. The show methods read everything from the model, so they can run at any time once the
 * constructor has made the widgets. m_rows mirrors the rows in the list layout and has to change
 * together with it.
 */
#include "ui/BatchView.h"

#include "batch/BatchModel.h"
#include "model/Localization.h"
#include "ui/BatchLogic.h"
#include "ui/BatchRow.h"
#include "ui/Brand.h"
#include "ui/BrandButton.h"
#include "ui/Fonts.h"
#include "ui/SegmentedPicker.h"
#include "ui/Text.h"
#include "ui/ViewKit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace sorvane::ui {

namespace {

constexpr int kListHeight = 300;
constexpr int kPickerWidth = 280;
// The order is that of the picker's segments. The index is turned into a preset when one is chosen
// and back into an index in showSensitivity, so both follow from this one array.
constexpr std::array kBatchPresets{Sensitivity::delicate, Sensitivity::standard,
                                   Sensitivity::aggressive};

} // namespace

BatchView::BatchView(BatchModel& batch, std::shared_ptr<FileManager> files, QWidget* parent)
    : QWidget{parent}, m_batch{batch}, m_files{std::move(files)} {
    auto* column = new QVBoxLayout{this};
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* symbol = new SymbolView{QStringLiteral("square.stack.3d.up"), 18, this};
    symbol->setBrush(Brand::secondary(palette()));
    auto* heading = new QLabel{qtext(l10n::text("batch.title")), this};
    heading->setFont(fonts::headline(heading->font()));
    m_clear = new QPushButton{qtext(l10n::text("batch.clear")), this};
    // Hidden during a run, but the header keeps its height so the list does not move.
    QSizePolicy clearPolicy = m_clear->sizePolicy();
    clearPolicy.setRetainSizeWhenHidden(true);
    m_clear->setSizePolicy(clearPolicy);
    connect(m_clear, &QPushButton::clicked, this, [this] { m_batch.clear(); });
    header->addWidget(symbol);
    header->addWidget(heading);
    header->addStretch(1);
    header->addWidget(m_clear);
    column->addLayout(header);

    m_summary = makeSecondaryLabel({}, true, this);
    column->addWidget(m_summary);

    auto* backdrop = new RoundedBox{10.0, Brand::secondary(palette(), 0.06), this};
    backdrop->setObjectName(QStringLiteral("batchList"));
    backdrop->setFixedHeight(kListHeight);
    auto* backdropLayout = new QVBoxLayout{backdrop};
    backdropLayout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea{backdrop};
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setAccessibleName(qtext(l10n::text("batch.list.name")));
    m_scroll->verticalScrollBar()->setAccessibleName(qtext(l10n::text("batch.list.scroll")));
    m_listContent = new QWidget;
    m_listContent->setAutoFillBackground(false);
    m_listLayout = new QVBoxLayout{m_listContent};
    m_listLayout->setContentsMargins(0, 0, 0, 0);
    m_listLayout->setSpacing(0);
    // The stretch keeps a short list at the top of the box. It stays the last entry of the layout,
    // and showItems counts on that when it clears and fills the list.
    m_listLayout->addStretch(1);
    m_scroll->setWidget(m_listContent);
    backdropLayout->addWidget(m_scroll);
    column->addWidget(backdrop);

    auto* controls = new QHBoxLayout;
    QStringList titles;
    for (const Sensitivity s : kBatchPresets) {
        titles.append(QString::fromStdString(title(s)));
    }
    m_presets = new SegmentedPicker{titles, this};
    m_presets->setFixedWidth(kPickerWidth);
    m_presets->setAccessibleName(qtext(l10n::text("sensitivity.title")));
    // at() checks the index and throws if the picker ever reports a segment outside the presets.
    connect(m_presets, &SegmentedPicker::chosen, this,
            [this](int index) { m_batch.setSensitivity(kBatchPresets.at(index)); });
    // Segment 0 removes pauses and segment 1 shortens them; the handlers below translate by these
    // positions. The second title shows the default shortened length with one decimal.
    m_pauses = new SegmentedPicker{
        {qtext(l10n::text("pauses.remove")),
         qtext(l10n::format("batch.shorten",
                            QString::number(kDefaultShortenedPause, 'f', 1).toStdString()))},
        this};
    m_pauses->setToolTip(qtext(l10n::text("pauses.help")));
    m_pauses->setAccessibleName(qtext(l10n::text("pauses.title")));
    m_pauses->setAccessibleDescription(qtext(l10n::text("pauses.help")));
    connect(m_pauses, &SegmentedPicker::chosen, this, [this](int index) {
        m_batch.setPauseHandling(index == 1 ? PauseHandling::shorten : PauseHandling::remove);
    });
    m_run = new BrandButton{qtext(l10n::text("batch.run")), this};
    connect(m_run, &QPushButton::clicked, this, [this] { m_batch.run(); });
    m_stop = new QPushButton{qtext(l10n::text("batch.stop")), this};
    // Run and stop take turns in the same place. The equal minimum height keeps the row from
    // shrinking when they swap.
    m_stop->setMinimumHeight(m_run->sizeHint().height());
    connect(m_stop, &QPushButton::clicked, this, [this] { m_batch.cancel(); });
    controls->addWidget(m_presets);
    controls->addWidget(m_pauses);
    controls->addStretch(1);
    controls->addWidget(m_run);
    controls->addWidget(m_stop);
    column->addLayout(controls);

    connect(&m_batch, &BatchModel::itemsChanged, this, &BatchView::showItems);
    connect(&m_batch, &BatchModel::isRunningChanged, this, &BatchView::showRunning);
    connect(&m_batch, &BatchModel::sensitivityChanged, this, &BatchView::showSensitivity);
    connect(&m_batch, &BatchModel::pauseHandlingChanged, this, [this] {
        m_pauses->setSelected(m_batch.pauseHandling() == PauseHandling::shorten ? 1 : 0);
    });
    // The signals report only later changes, so the state the model already has is shown once here
    // and by the three calls that follow.
    m_pauses->setSelected(m_batch.pauseHandling() == PauseHandling::shorten ? 1 : 0);
    showItems();
    showRunning();
    showSensitivity();
}

// Decides between updating rows in place and building the list anew. A change of status or
// progress keeps the ids, so the rows survive and each gets its item again; added, removed or
// reordered items rebuild everything.
void BatchView::showItems() {
    const std::vector<BatchItem>& items = m_batch.items();
    const bool sameList =
        items.size() == m_rows.size() && std::equal(items.begin(), items.end(), m_rows.begin(),
                                                    [](const BatchItem& item, const BatchRow* row) {
                                                        return item.id == row->item().id;
                                                    });
    if (sameList) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            m_rows[i]->setItem(items[i]);
        }
    } else {
        // A new list: the old rows and their dividers go, one row and one divider per item.
        while (m_listLayout->count() > 1) {
            QLayoutItem* entry = m_listLayout->takeAt(0);
            // A layout entry does not own its widget, so both are deleted, the widget first while
            // the entry can still name it.
            delete entry->widget();
            delete entry;
        }
        // The pointers refer to rows deleted just above and must go before new ones are added.
        m_rows.clear();
        // Two places per item: the row of item i goes to 2i and its divider to 2i + 1. Three items
        // fill places 0 to 5 and push the stretch to 6.
        int position = 0;
        for (const BatchItem& item : items) {
            auto* row = new BatchRow{item, m_files, m_listContent};
            m_listLayout->insertWidget(position++, row);
            m_listLayout->insertWidget(position++, makeDivider(m_listContent));
            m_rows.push_back(row);
        }
    }
    // Refreshed on both paths, since the summary can change with a status while the list stays the
    // same.
    m_summary->setText(m_batch.summary());
}

void BatchView::showRunning() {
    const bool running = m_batch.isRunning();
    m_clear->setVisible(clearVisible(running));
    m_presets->setEnabled(presetPickerEnabled(running));
    // Exactly one of run and stop shows at a time.
    m_run->setVisible(!running);
    m_stop->setVisible(running);
}

void BatchView::showSensitivity() {
    const auto it = std::find(kBatchPresets.begin(), kBatchPresets.end(), m_batch.sensitivity());
    // A sensitivity that is not among the presets leaves the picker's selection as it was.
    if (it != kBatchPresets.end()) {
        m_presets->setSelected(static_cast<int>(it - kBatchPresets.begin()));
    }
}

bool BatchView::showsRunButton() const {
    // Like the spinner check in BatchRow, this is relative to the view and does not need the
    // window to be shown.
    return m_run->isVisibleTo(this);
}

} // namespace sorvane::ui
