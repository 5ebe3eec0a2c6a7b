#pragma once
// The content of the one window. It shows the batch view while the batch list holds
// files, the welcome screen while no file is loaded, and the work screen otherwise, and
// it is where files enter the program from the user: dropped on the window (local file
// URLs only; refused while saving or while a batch runs) or chosen in the open panel.
// One rule routes them (planIntake): a single supported file goes to the single-file
// workflow, anything else to the batch list. It also does what the Return key asks.
// Its own state is whether a drag hovers; the rest it reads from the two models.
// GUI thread only.

#include "ui/Panels.h"
#include "ui/WindowLogic.h"

#include <QWidget>

class QMimeData;

namespace sorvane {
class AppModel;
class BatchModel;
} // namespace sorvane

namespace sorvane::ui {

class BatchView;
class WelcomeScreen;
class WorkScreen;

class ContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 640;
    static constexpr int kMargin = 20;

    ContentView(AppModel& model, BatchModel& batch, WindowServices services,
                QWidget* parent = nullptr);

    [[nodiscard]] Screen screen() const;
    [[nodiscard]] WelcomeScreen* welcome() const { return m_welcome; }
    [[nodiscard]] WorkScreen* work() const { return m_work; }
    [[nodiscard]] BatchView* batchView() const { return m_batchView; }
    [[nodiscard]] bool isDropTargeted() const { return m_dropTargeted; }

    // Runs the open panel and accepts what the user chose.
    void pickFile();
    // A drop of `data`; false when it is refused.
    bool handleDrop(const QMimeData& data);
    // Routes files and folders: one supported file to the workflow, the rest to the batch.
    void accept(const QStringList& paths);
    // What the Return key does on the screen shown (save, run the batch, or nothing).
    void pressReturn();

signals:
    // The content was shown (the scene's launch actions run then).
    void shown();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showScreen();
    void setDropTargeted(bool targeted);
    [[nodiscard]] bool acceptsDrag(const QMimeData* data) const;

    AppModel& m_model;
    BatchModel& m_batch;
    WindowServices m_services;
    WelcomeScreen* m_welcome;
    WorkScreen* m_work;
    BatchView* m_batchView;
    bool m_dropTargeted{false};
};

} // namespace sorvane::ui
