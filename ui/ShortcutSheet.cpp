/*
 * Builds the table of keyboard shortcuts and lays it out in a dialog. A free function makes the
 * rows from key sequences and localized texts, and the dialog's constructor turns each row into a
 * pair of labels in a two-column grid above a Close button. The keys are plain text here: nothing
 * in this code binds them to an action, so a changed shortcut has to be changed in the table as
 * well.
 */
#include "ui/ShortcutSheet.h"

#include "model/Localization.h"
#include "ui/Fonts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QKeySequence>
#include <QLabel>
#include <QVBoxLayout>

namespace sorvane::ui {

namespace {

// NativeText writes a sequence the way the platform shows it to its users; PortableText would give
// the same form everywhere.
QString keyText(const QKeySequence& keys) {
    return keys.toString(QKeySequence::NativeText);
}

QString qtext(const char* key) {
    return QString::fromStdString(l10n::text(key));
}

} // namespace

// The texts are looked up anew on each call. The arrows, Space and Return each stand in two rows
// with different meanings, so a key text does not identify a row.
std::vector<ShortcutRow> shortcutRows() {
    return {
        {keyText(QKeySequence{QStringLiteral("Ctrl+O")}), qtext("shortcuts.open")},
        {keyText(QKeySequence{QStringLiteral("Ctrl+S")}), qtext("shortcuts.save")},
        {keyText(QKeySequence{QStringLiteral("Ctrl+W")}), qtext("shortcuts.close")},
        {keyText(QKeySequence{QStringLiteral("Ctrl+Q")}), qtext("shortcuts.quit")},
        {keyText(QKeySequence{QStringLiteral("Ctrl+Z")}), qtext("shortcuts.undo")},
        {keyText(QKeySequence{QStringLiteral("Ctrl+Shift+Z")}), qtext("shortcuts.redo")},
        {keyText(QKeySequence{Qt::Key_Space}), qtext("shortcuts.play")},
        {keyText(QKeySequence{Qt::Key_Left}) + QStringLiteral(" / ") +
             keyText(QKeySequence{Qt::Key_Right}),
         qtext("shortcuts.step")},
        {keyText(QKeySequence{Qt::Key_Tab}), qtext("shortcuts.tab")},
        {keyText(QKeySequence{Qt::Key_Left}) + QStringLiteral(" / ") +
             keyText(QKeySequence{Qt::Key_Right}) + QStringLiteral(", P / N"),
         qtext("shortcuts.pauses")},
        {keyText(QKeySequence{Qt::Key_Space}) + QStringLiteral(" / ") +
             keyText(QKeySequence{Qt::Key_Return}),
         qtext("shortcuts.toggle")},
        {qtext("shortcuts.zoomWheel.keys"), qtext("shortcuts.zoomWheel")},
        {keyText(QKeySequence{QStringLiteral("Ctrl++")}) + QStringLiteral(" / ") +
             keyText(QKeySequence{QStringLiteral("Ctrl+-")}) + QStringLiteral(" / ") +
             keyText(QKeySequence{QStringLiteral("Ctrl+0")}),
         qtext("shortcuts.zoom")},
        {keyText(QKeySequence{Qt::Key_Return}), qtext("shortcuts.return")},
    };
}

ShortcutSheet::ShortcutSheet(QWidget* parent) : QDialog{parent} {
    setWindowTitle(qtext("shortcuts.title"));
    auto* column = new QVBoxLayout{this};
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    int row = 0;
    for (const ShortcutRow& entry : shortcutRows()) {
        auto* keys = new QLabel{entry.keys, this};
        keys->setFont(fonts::headline(keys->font()));
        auto* meaning = new QLabel{entry.meaning, this};
        // The buddy ties the two labels together for accessibility, where Qt reports the key as
        // the label of its meaning.
        keys->setBuddy(meaning);
        grid->addWidget(keys, row, 0, Qt::AlignRight | Qt::AlignVCenter);
        grid->addWidget(meaning, row, 1, Qt::AlignLeft | Qt::AlignVCenter);
        ++row;
    }
    column->addLayout(grid);
    auto* buttons = new QDialogButtonBox{QDialogButtonBox::Close, this};
    // Close has the reject role, so the box answers it with rejected() and not with accepted().
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    column->addWidget(buttons);
}

} // namespace sorvane::ui
