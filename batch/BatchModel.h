#pragma once
// The batch list: the files to shorten in one go, whether a run is going on, and the
// preset the next run uses. A QObject on the GUI thread; each observable property emits
// its signal on every assignment, also of an equal value, so views redraw from them.
// setItems() fills the list from files and folders on the real file system.

#include "batch/BatchItem.h"
#include "model/Records.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace sorvane {

class BatchModel : public QObject {
    Q_OBJECT
public:
    explicit BatchModel(QObject* parent = nullptr);
    ~BatchModel() override;

    [[nodiscard]] const std::vector<BatchItem>& items() const { return m_items; }
    void setItemList(std::vector<BatchItem> items);

    [[nodiscard]] bool isRunning() const { return m_isRunning; }
    void setRunning(bool running);

    [[nodiscard]] Sensitivity sensitivity() const { return m_sensitivity; }
    void setSensitivity(Sensitivity sensitivity);

    // Replaces the list with the supported files among `paths`: folders contribute their
    // direct entries (hidden ones too, unsorted), duplicates by path text are dropped,
    // the first occurrence wins. Does nothing while a run is going on.
    void setItems(const QStringList& paths);

    // Empties the list unless a run is going on.
    void clear();

signals:
    void itemsChanged();
    void isRunningChanged();
    void sensitivityChanged();

private:
    std::vector<BatchItem> m_items;
    bool m_isRunning{false};
    Sensitivity m_sensitivity{Sensitivity::standard};
};

} // namespace sorvane
