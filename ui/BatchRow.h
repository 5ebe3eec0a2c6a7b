#pragma once
// One item of the batch list: the status symbol (a spinner while the item is worked on),
// the file name shortened in the middle, and the status text or percentage; a finished
// item offers to show its output in the file manager. It shows a copy of the item it is
// given and changes in place when given the item's next status. GUI thread only.

#include "batch/BatchItem.h"

#include <QWidget>

#include <memory>

class QLabel;
class QToolButton;

namespace sorvane {
class FileManager;
}

namespace sorvane::ui {

class ElidedLabel;
class Spinner;
class SymbolView;

class BatchRow : public QWidget {
    Q_OBJECT
public:
    BatchRow(const BatchItem& item, std::shared_ptr<FileManager> files, QWidget* parent = nullptr);

    void setItem(const BatchItem& item);
    [[nodiscard]] const BatchItem& item() const { return m_item; }

    [[nodiscard]] QString nameText() const;
    [[nodiscard]] QString trailingText() const;
    [[nodiscard]] QToolButton* revealButton() const { return m_reveal; }
    [[nodiscard]] bool showsSpinner() const;

private:
    void showStatus();

    BatchItem m_item;
    std::shared_ptr<FileManager> m_files;
    SymbolView* m_symbol;
    Spinner* m_spinner;
    ElidedLabel* m_name;
    ElidedLabel* m_trailing;
    QToolButton* m_reveal;
};

} // namespace sorvane::ui
