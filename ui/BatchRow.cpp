/*
 * Lays out one row of the batch list and repaints it from its own copy of the item. The
 * constructor builds the widgets once; after that setItem stores a changed item and showStatus
 * applies the RowLook that rowLook derives from its status. Both status indicators exist all the
 * time and only their visibility changes, so a row passes through its statuses without being
 * rebuilt.
 */
#include "ui/BatchRow.h"

#include "model/Localization.h"
#include "platform/desktop/FileManager.h"
#include "platform/files/Paths.h"
#include "ui/BatchLogic.h"
#include "ui/Brand.h"
#include "ui/Contrast.h"
#include "ui/Fonts.h"
#include "ui/Icons.h"
#include "ui/ViewKit.h"

#include <QHBoxLayout>
#include <QStackedLayout>
#include <QToolButton>

#include <algorithm>

namespace sorvane::ui {

namespace {

// Room for the 15-unit symbol or the 14-unit spinner, so the name starts at the same place with
// either.
constexpr int kStatusBoxWidth = 18;

QColor colourOf(Tone tone, const QPalette& palette) {
    // Rows sit on the list's tinted backdrop.
    const QColor backdrop = listBackdrop(palette);
    // Secondary leaves the switch for the return at the end, which also gives a result for a value
    // outside the enum. Without a default label the compiler can warn when a new tone is not
    // handled.
    switch (tone) {
    case Tone::secondary:
        break;
    case Tone::tertiary:
        return textColour(TextTone::tertiary, palette, backdrop);
    case Tone::green:
        return textColour(TextTone::green, palette, backdrop);
    case Tone::orange:
        return textColour(TextTone::orange, palette, backdrop);
    }
    return textColour(TextTone::secondary, palette, backdrop);
}

} // namespace

BatchRow::BatchRow(const BatchItem& item, std::shared_ptr<FileManager> files, QWidget* parent)
    : QWidget{parent}, m_item{item}, m_files{std::move(files)} {
    auto* row = new QHBoxLayout{this};
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);

    auto* statusBox = new QWidget{this};
    statusBox->setFixedSize(kStatusBoxWidth, kStatusBoxWidth);
    auto* stack = new QStackedLayout{statusBox};
    // StackAll lets the children's own visibility count. In the default mode the layout would show
    // only its current widget and work against the setVisible calls in showStatus.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_symbol = new SymbolView{{}, 15, statusBox};
    m_spinner = new Spinner{14, statusBox};
    stack->addWidget(m_symbol);
    stack->addWidget(m_spinner);
    stack->setAlignment(m_symbol, Qt::AlignCenter);
    stack->setAlignment(m_spinner, Qt::AlignCenter);
    row->addWidget(statusBox);

    m_name = new ElidedLabel{Qt::ElideMiddle, this};
    row->addWidget(m_name, 3);

    m_trailing = new ElidedLabel{Qt::ElideRight, this};
    m_trailing->setFont(fonts::caption(font()));
    m_trailing->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    row->addWidget(m_trailing, 0);

    m_reveal = new QToolButton{this};
    m_reveal->setAutoRaise(true);
    m_reveal->setIcon(icons::symbol(QStringLiteral("folder")));
    m_reveal->setIconSize({15, 15});
    m_reveal->setFixedSize(22, 20);
    m_reveal->setToolTip(QString::fromStdString(l10n::text("result.revealFinder")));
    m_reveal->setAccessibleName(m_reveal->toolTip());
    m_reveal->setCursor(Qt::PointingHandCursor);
    connect(m_reveal, &QToolButton::clicked, this, [this] {
        // The item is read at the click, not when the row was built, so the output is that of the
        // latest status. Without a file manager, or when the status is no longer Done, the click
        // does nothing.
        if (const auto* done = std::get_if<BatchStatus::Done>(&m_item.status); done && m_files) {
            m_files->reveal(done->output);
        }
    });
    row->addWidget(m_reveal);

    // Every row as tall as one with the reveal button, whatever its status.
    setFixedHeight(8 + std::max(20, fontMetrics().height()) + 8);
    // Must come last, as it writes to every widget created above.
    showStatus();
}

void BatchRow::setItem(const BatchItem& item) {
    // An unchanged item costs no repaint. BatchView passes every row its item at each change of
    // the list, though often only one has moved on.
    if (item == m_item) {
        return;
    }
    m_item = item;
    showStatus();
}

void BatchRow::showStatus() {
    const RowLook look = rowLook(m_item.status);
    m_name->setText(files::displayFileName(m_item.url));
    m_symbol->setVisible(!look.spinner);
    m_spinner->setVisible(look.spinner);
    if (!look.spinner) {
        m_symbol->setSymbol(look.symbol);
        m_symbol->setBrush(colourOf(look.iconTone, palette()));
    }
    // Starts from the plain caption font each time, so the tabular digits of a percentage do not
    // carry over to the next status text.
    QFont trailingFont = fonts::caption(font());
    m_trailing->setFont(look.tabularDigits ? fonts::tabularDigits(trailingFont) : trailingFont);
    m_trailing->setText(look.trailing);
    m_trailing->setColor(colourOf(look.textTone, palette()));
    // A failure message may take the room the name leaves; other texts keep their width.
    m_trailing->setSizePolicy(look.elideAtEnd ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                              QSizePolicy::Fixed);
    if (auto* row = qobject_cast<QHBoxLayout*>(layout())) {
        // The name has stretch 3, so a failure message shares the spare width with it 3 to 2. Any
        // other status sets the factor back to 0, which matters when a failed item is run again.
        row->setStretchFactor(m_trailing, look.elideAtEnd ? 2 : 0);
    }
    m_reveal->setVisible(look.reveal);
    // A screen reader reads the row as one line: the file, then how it fares.
    setAccessibleName(look.trailing.isEmpty()
                          ? m_name->text()
                          : m_name->text() + QStringLiteral(", ") + look.trailing);
}

QString BatchRow::nameText() const {
    return m_name->text();
}

QString BatchRow::trailingText() const {
    return m_trailing->text();
}

bool BatchRow::showsSpinner() const {
    // Asks whether the spinner would show if the row did, so the answer holds before the row is on
    // screen.
    return m_spinner->isVisibleTo(this);
}

} // namespace sorvane::ui
