#pragma once
// The batch list: the files to shorten in one go, whether a run is going on, and the
// preset the next run uses. A QObject on the GUI thread; each observable property emits
// its signal on every assignment, also of an equal value, so views redraw from them.
// setItems() fills the list from files and folders on the real file system; run() works
// through it on the model's serial work queue ("batch"), one file after another: the
// task works on a copy of the list and hands every status change back to the GUI thread
// as a queued call guarded by a QPointer. Destroying the model stops its engine and
// joins the queue. Every member is for the model's own (GUI) thread only; debug builds
// assert it.

#include "batch/BatchItem.h"
#include "jobs/EngineCalls.h"
#include "model/Records.h"
#include "platform/Services.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

namespace sorvane {

class EngineJob;
class WorkQueue;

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

    // Whether a run removes its pauses or shortens each to kDefaultShortenedPause.
    [[nodiscard]] PauseHandling pauseHandling() const { return m_pauseHandling; }
    void setPauseHandling(PauseHandling handling);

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

    // Replaces the engine operations the run calls (tests script them). Not while running.
    void setEngineCalls(EngineCalls calls);

signals:
    void itemsChanged();
    void isRunningChanged();
    void sensitivityChanged();
    void pauseHandlingChanged();

private:
    // One item, on the work queue: analyse, write, and report each step through update().
    // `taken` holds the paths this run must not write over: every input of the run and
    // every output written so far; the item's output joins it.
    static void process(const QPointer<BatchModel>& model, std::size_t index, const QString& url,
                        const TambleSettings& settings, const EngineJob& job,
                        const EngineCalls& calls, const Services& services, QSet<QString>& taken);
    // Queues a status change of the item at `index` to the GUI thread.
    static void update(const QPointer<BatchModel>& model, std::size_t index,
                       BatchItemStatus status);
    void finishRun();

    Services m_services;
    EngineCalls m_calls{EngineCalls::real()};
    std::shared_ptr<TambleEngine> m_engine;
    // Set by cancel(), cleared by run(); read by the work queue between items.
    std::shared_ptr<std::atomic<bool>> m_cancelRequested;
    // The engine work of the latest run. Only the destructor stops it: a stop the user
    // asks for lets the item in flight end as the engine's own flag decides.
    std::shared_ptr<EngineJob> m_runJob;
    std::unique_ptr<WorkQueue> m_queue;
    std::vector<BatchItem> m_items;
    bool m_isRunning{false};
    Sensitivity m_sensitivity{Sensitivity::standard};
    PauseHandling m_pauseHandling{PauseHandling::remove};
};

} // namespace sorvane
