#pragma once
// The application's one window: the content view in a scroll area and the menu bar.
// File opens, reopens, saves and closes; Edit undoes and redoes the restored pauses and
// restores or cuts them all; View zooms the timeline; Help lists the keys and shows the
// About panel. Space plays and pauses and Left/Right step the preview when the focused
// control does not use those keys itself; Return saves or runs the batch (a default
// button alone does not react to Return in a QMainWindow).
//
// The window can be resized: its content's needs are the minimum (on a screen too small
// for them the window stays within the screen and the content scrolls), the preview and
// the timeline take the room it is given, and its size is kept in the preference store
// for the next launch. GUI thread only.

#include "ui/Panels.h"

#include <QMainWindow>
#include <QTimer>

class QAction;
class QMenu;
class QScrollArea;

namespace sorvane {
class AppModel;
class BatchModel;
class PreferenceStore;
} // namespace sorvane

namespace sorvane::ui {

class ContentView;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    MainWindow(AppModel& model, BatchModel& batch, WindowServices services,
               QWidget* parent = nullptr);

    [[nodiscard]] ContentView* content() const { return m_content; }

    // Keeps the window within its content's needs and the screen.
    void fitToContent();

    // The menus, for tests and the state renderer.
    [[nodiscard]] QMenu* fileMenu() const { return m_fileMenu; }
    [[nodiscard]] QMenu* editMenu() const { return m_editMenu; }
    [[nodiscard]] QAction* action(const QString& name) const;
    // The files Open Recent offers, most recent first.
    [[nodiscard]] QStringList recentFiles() const;
    // The keyboard shortcut sheet (Help); created on first use.
    QWidget* showShortcuts();

    // Preference keys of the remembered size and the recent files.
    static constexpr const char* kWidthKey = "window.width";
    static constexpr const char* kHeightKey = "window.height";
    static constexpr const char* kRecentKey = "window.recentFiles";

signals:
    void aboutRequested();
    // The window took the size its content needs.
    void fitted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();
    void updateMenus();
    void fillRecentMenu();
    void noteRecent();
    void closeShown();
    void rememberSize();
    // Space, Left and Right when no focused control took them; true when used.
    bool playbackKey(QKeyEvent& event);
    void keepOnScreen();

    AppModel& m_model;
    BatchModel& m_batch;
    PreferenceStore* m_store;
    ContentView* m_content;
    QScrollArea* m_scroll;
    QMenu* m_fileMenu{nullptr};
    QMenu* m_editMenu{nullptr};
    QMenu* m_recentMenu{nullptr};
    QWidget* m_shortcuts{nullptr};
    bool m_fitPending{false};
    // The size fitToContent last gave; a different size came from the user.
    QSize m_fittedSize;
    bool m_userSized{false};
    QTimer m_sizeSaveTimer;
};

} // namespace sorvane::ui
