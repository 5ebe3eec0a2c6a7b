#pragma once
// The batch list: the files to shorten in one go, whether a run is going on, and the
// preset the next run uses. A QObject on the GUI thread; each observable property emits
// its signal on every assignment, also of an equal value, so views redraw from them.
// setItems() fills the list from files and folders on the real file system; run() works
// through it on the model's serial work queue ("batch"), one file after another.

#include "batch/BatchItem.h"
#include "model/Records.h"
#include "platform/Services.h"

#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

namespace sorvane {

class BatchModel : public QObject {
    Q_OBJECT
public:
    // Without services the list can be filled but a run records no savings and posts no
    // notice (the self-test uses this).
    explicit BatchModel(QObject* parent = nullptr);
    explicit BatchModel(Services services, QObject* parent = nullptr);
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

    // Analyses and shortens every item in turn with the preset's settings, each output
    // next to its input; statuses move along on the GUI thread. Nothing while running
    // or with an empty list.
    void run();
    // Stops the run after the item in flight (which the engine is asked to stop).
    void cancel();
    // "N files · N done · N skipped" as far as each part applies.
    [[nodiscard]] QString summary() const;

signals:
    void itemsChanged();
    void isRunningChanged();
    void sensitivityChanged();

private:
    Services m_services;
    std::vector<BatchItem> m_items;
    bool m_isRunning{false};
    Sensitivity m_sensitivity{Sensitivity::standard};
};

} // namespace sorvane
