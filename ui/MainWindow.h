#pragma once
// The application's one window: the content view in a scroll area, the Help menu with the
// About item, and the Return key (a default button alone does not react to Return in a
// QMainWindow). The window is as tall as its content and 640 wide; on a screen too small
// for the work screen it stays within the screen and the content scrolls. A window that
// grows past the bottom of the screen moves up so that all of it stays in view. GUI thread
// only.

#include "ui/Panels.h"

#include <QMainWindow>

class QScrollArea;

namespace sorvane {
class AppModel;
class BatchModel;
} // namespace sorvane

namespace sorvane::ui {

class ContentView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppModel& model, BatchModel& batch, WindowServices services,
               QWidget* parent = nullptr);

    [[nodiscard]] ContentView* content() const { return m_content; }

    // Sizes the window to its content, within the screen's available height.
    void fitToContent();

signals:
    void aboutRequested();
    // The window took the size of its content.
    void fitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keepOnScreen();

    ContentView* m_content;
    QScrollArea* m_scroll;
    bool m_fitPending{false};
};

} // namespace sorvane::ui
