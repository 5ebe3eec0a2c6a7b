#pragma once
// The keyboard shortcut sheet (Help ▸ Keyboard Shortcuts): every key the window reacts to
// and what it does, in a small window of its own. GUI thread only.

#include <QDialog>
#include <QString>

#include <vector>

namespace sorvane::ui {

struct ShortcutRow {
    QString keys;
    QString meaning;
};

// The rows of the sheet, in the order shown; key names as the platform writes them.
[[nodiscard]] std::vector<ShortcutRow> shortcutRows();

class ShortcutSheet : public QDialog {
    Q_OBJECT
public:
    explicit ShortcutSheet(QWidget* parent = nullptr);
};

} // namespace sorvane::ui
