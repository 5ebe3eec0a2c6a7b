/*
 * Holds the content in a scroll area and surrounds it with menus, shortcuts and a size that
 * follows the content. Changes in the two models lead to updateMenus(), which derives from their
 * state what is enabled. Playback keys arrive through the event filter on the scroll area or
 * through keyPressEvent(), and both hand them to playbackKey(). Layout requests from the content
 * lead to fitToContent(), which records the size it chose in m_fittedSize; resizeEvent() compares
 * with that to tell the user's resizing from its own.
 */
#include "ui/MainWindow.h"

#include "batch/BatchModel.h"
#include "model/Localization.h"
#include "platform/settings/PreferenceStore.h"
#include "ui/ContentView.h"
#include "ui/FocusRing.h"
#include "ui/KeyLogic.h"
#include "ui/PreviewSection.h"
#include "ui/ResultLogic.h"
#include "ui/ResultPanel.h"
#include "ui/ShortcutSheet.h"
#include "ui/TimelineBar.h"
#include "ui/TimelineSection.h"
#include "ui/WindowLogic.h"
#include "ui/WorkScreen.h"
#include "workflow/AppModel.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>

#include <algorithm>
#include <cstdio>

namespace sorvane::ui {

namespace {

QString qtext(const char* key) {
    return QString::fromStdString(l10n::text(key));
}

// The kind of control the keyboard focus is on, for the key routing.
keys::Focus focusKind(const QWidget* focus) {
    if (!focus) {
        return keys::Focus::none;
    }
    if (qobject_cast<const TimelineBar*>(focus)) {
        return keys::Focus::timeline;
    }
    if (qobject_cast<const QLineEdit*>(focus) || focus->inherits("QAbstractSpinBox") ||
        focus->inherits("QTextEdit") || focus->inherits("QPlainTextEdit")) {
        return keys::Focus::text;
    }
    // A picker's segments are radio buttons: the arrows move the choice, and at the row's
    // end they do nothing rather than step the preview.
    const QWidget* holder = focus->parentWidget();
    // Must come before the button test: a picker's segments are buttons too, and as such would let
    // the arrows through to the preview.
    if (qobject_cast<const QAbstractSlider*>(focus) || focus->inherits("QComboBox") ||
        (holder && holder->inherits("sorvane::ui::SegmentedPicker"))) {
        return keys::Focus::slider;
    }
    if (qobject_cast<const QAbstractButton*>(focus)) {
        return keys::Focus::button;
    }
    return keys::Focus::none;
}

std::optional<keys::Key> playbackKeyOf(const QKeyEvent& event) {
    // Keys on the number pad carry KeypadModifier, so it is ignored; any other modifier, as in
    // Ctrl+Left, makes this a different key.
    if (event.modifiers() & ~Qt::KeypadModifier) {
        return std::nullopt;
    }
    switch (event.key()) {
    case Qt::Key_Space:
        return keys::Key::space;
    case Qt::Key_Left:
        return keys::Key::left;
    case Qt::Key_Right:
        return keys::Key::right;
    default:
        return std::nullopt;
    }
}

} // namespace

MainWindow::MainWindow(AppModel& model, BatchModel& batch, WindowServices services, QWidget* parent)
    : QMainWindow{parent}, m_model{model}, m_batch{batch}, m_store{model.services().store.get()},
      m_content{new ContentView{model, batch, std::move(services)}}, m_scroll{
                                                                         new QScrollArea{this}} {
    setWindowTitle(qtext("Sorvane"));

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    // The scroll area takes ownership of the content widget.
    m_scroll->setWidget(m_content);
    m_scroll->setAccessibleName(qtext("Sorvane"));
    // Not a Tab stop of its own: moving the focus scrolls a control into view, and the
    // arrows belong to the preview.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    for (QScrollBar* bar : {m_scroll->verticalScrollBar(), m_scroll->horizontalScrollBar()}) {
        bar->setAccessibleName(qtext("window.scroll"));
    }
    setCentralWidget(m_scroll);
    // Owned by the window as its QObject parent, so no pointer is kept.
    new FocusRing{this};
    buildMenus();

    // Qt has separate codes for the main Return key and the Enter key of the number pad.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut{QKeySequence{key}, this};
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_content, &ContentView::pressReturn);
    }

    // Each start() begins the 300 ms anew, so dragging the window's edge writes the size once it
    // rests rather than at every step.
    m_sizeSaveTimer.setSingleShot(true);
    m_sizeSaveTimer.setInterval(300);
    connect(&m_sizeSaveTimer, &QTimer::timeout, this, &MainWindow::rememberSize);

    // Installed before the first fit, so later layout requests from the content are seen.
    m_content->installEventFilter(this);
    // Keys a focused control ignores pass through the scroll area, which would scroll.
    m_scroll->installEventFilter(this);
    // Has to run before the stored size is read, because it sets the minimumSize() that
    // startSize() is given.
    fitToContent();
    if (m_store) {
        const std::optional<QVariant> w = m_store->value(QString::fromLatin1(kWidthKey));
        const std::optional<QVariant> h = m_store->value(QString::fromLatin1(kHeightKey));
        // Both values are needed, and toInt() gives 0 for something that is not a number, so a
        // damaged entry leaves the fitted size in place.
        if (w && h && w->toInt() > 0 && h->toInt() > 0) {
            const QSize available = screen() ? screen()->availableGeometry().size() : QSize{};
            const QSize size = startSize(QSize{w->toInt(), h->toInt()}, minimumSize(), available);
            resize(size);
            // The window is still hidden here, so resizeEvent() does not take this for the user's
            // doing; both members are set by hand to make later fits keep the restored size.
            m_fittedSize = size;
            m_userSized = true;
        }
    }
}

// Searches by the object names given in buildMenus(); null when no action has that name.
QAction* MainWindow::action(const QString& name) const {
    return findChild<QAction*>(name);
}

// Creates the menus, then connects the models' signals, and finally calls updateMenus() so that
// the first enabled states are right before any signal arrives.
void MainWindow::buildMenus() {
    const auto add = [this](QMenu* menu, const char* key, const char* name,
                            const QKeySequence& keys, auto slot) {
        QAction* a = menu->addAction(qtext(key));
        // The object name is the link to updateMenus(), which looks its actions up by it; the two
        // have to be changed together.
        a->setObjectName(QString::fromLatin1(name));
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
        }
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    // The zoom actions keep this pointer, so the bar has to live as long as the menus do.
    TimelineBar* bar = m_content->work()->preview()->timeline()->bar();

    m_fileMenu = menuBar()->addMenu(qtext("menu.file"));
    add(m_fileMenu, "menu.file.open", "open", QKeySequence{QStringLiteral("Ctrl+O")},
        [this] { m_content->pickFile(); });
    m_recentMenu = m_fileMenu->addMenu(qtext("menu.file.recent"));
    m_recentMenu->setObjectName(QStringLiteral("recent"));
    // Filled each time it is about to open, so the check for files that have gone is up to date.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &MainWindow::fillRecentMenu);
    m_fileMenu->addSeparator();
    add(m_fileMenu, "menu.file.save", "save", QKeySequence{QStringLiteral("Ctrl+S")}, [this] {
        // The state is worked out afresh when the action is triggered, not read from the enabled
        // flag, which dates from the last updateMenus().
        if (menuState({.screen = m_content->screen(),
                       .phase = m_model.phase(),
                       .canSave = canSave(m_model.analysis())})
                .save) {
            m_content->work()->result()->saveAndTamble();
        }
    });
    add(m_fileMenu, "menu.file.exportCuts", "exportCuts", {}, [this] {
        if (m_model.canExportCutList()) {
            m_content->work()->result()->exportCutList();
        }
    });
    m_fileMenu->addSeparator();
    add(m_fileMenu, "menu.file.close", "close", QKeySequence{QStringLiteral("Ctrl+W")},
        [this] { closeShown(); });
    QAction* quit =
        add(m_fileMenu, "menu.file.quit", "quit", QKeySequence{QStringLiteral("Ctrl+Q")},
            [] { QApplication::closeAllWindows(); });
    // On macOS the role moves the entry into the application menu.
    quit->setMenuRole(QAction::QuitRole);

    m_editMenu = menuBar()->addMenu(qtext("menu.edit"));
    add(m_editMenu, "menu.edit.undo", "undo", QKeySequence{QStringLiteral("Ctrl+Z")},
        [this] { m_model.undo(); });
    add(m_editMenu, "menu.edit.redo", "redo", QKeySequence{QStringLiteral("Ctrl+Shift+Z")},
        [this] { m_model.redo(); });
    m_editMenu->addSeparator();
    add(m_editMenu, "menu.edit.restoreAll", "restoreAll", {},
        [this] { m_model.restoreAllSilences(); });
    add(m_editMenu, "menu.edit.cutAll", "cutAll", {}, [this] { m_model.resetSilenceOverrides(); });

    QMenu* view = menuBar()->addMenu(qtext("menu.view"));
    add(view, "menu.view.zoomIn", "zoomIn", QKeySequence{QStringLiteral("Ctrl++")},
        [bar] { bar->zoomBy(2.0); });
    add(view, "menu.view.zoomOut", "zoomOut", QKeySequence{QStringLiteral("Ctrl+-")},
        [bar] { bar->zoomBy(0.5); });
    add(view, "menu.view.fit", "fit", QKeySequence{QStringLiteral("Ctrl+0")},
        [bar] { bar->fitAll(); });

    QMenu* help = menuBar()->addMenu(qtext("menu.help"));
    add(help, "menu.help.shortcuts", "shortcuts", QKeySequence{QStringLiteral("Ctrl+/")},
        [this] { showShortcuts(); });
    QAction* about = help->addAction(qtext("about.menu"));
    about->setObjectName(QStringLiteral("about"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &MainWindow::aboutRequested);

    for (auto signal :
         {&AppModel::phaseChanged, &AppModel::analysisChanged, &AppModel::disabledSilencesChanged,
          &AppModel::historyChanged, &AppModel::inputURLChanged}) {
        connect(&m_model, signal, this, &MainWindow::updateMenus);
    }
    connect(&m_model, &AppModel::inputURLChanged, this, &MainWindow::noteRecent);
    connect(&m_batch, &BatchModel::itemsChanged, this, &MainWindow::updateMenus);
    connect(&m_batch, &BatchModel::isRunningChanged, this, &MainWindow::updateMenus);
    updateMenus();
}

// Computes the state of the whole menu from the models on every call, so it can be connected to
// any signal and called at any time after the actions exist.
void MainWindow::updateMenus() {
    const std::optional<Analysis>& analysis = m_model.analysis();
    const MenuState state = menuState({
        .screen = m_content->screen(),
        .phase = m_model.phase(),
        .canSave = canSave(analysis),
        .batchRunning = m_batch.isRunning(),
        .canUndo = m_model.canUndo(),
        .canRedo = m_model.canRedo(),
        .hasAnalysis = analysis.has_value(),
        .pauses = analysis ? static_cast<int>(analysis->silences.size()) : 0,
        .restored = static_cast<int>(m_model.disabledSilences().size()),
    });
    const std::pair<const char*, bool> enabled[] = {
        {"open", state.open},     {"save", state.save},   {"close", state.close},
        {"undo", state.undo},     {"redo", state.redo},   {"restoreAll", state.restoreAll},
        {"cutAll", state.cutAll}, {"zoomIn", state.zoom}, {"zoomOut", state.zoom},
        {"fit", state.zoom},
    };
    for (const auto& [name, on] : enabled) {
        // A name without an action is skipped here, whereas "exportCuts" below is used unchecked
        // and must exist.
        if (QAction* a = action(QString::fromLatin1(name))) {
            a->setEnabled(on);
        }
    }
    m_recentMenu->setEnabled(state.open && !recentFiles().isEmpty());
    action(QStringLiteral("exportCuts"))
        ->setEnabled(m_content->screen() == Screen::work && m_model.canExportCutList());
}

// Without a store, or before anything was noted, the list is empty, which keeps the menu of recent
// files disabled.
QStringList MainWindow::recentFiles() const {
    if (!m_store) {
        return {};
    }
    const std::optional<QVariant> stored = m_store->value(QString::fromLatin1(kRecentKey));
    return stored ? stored->toStringList() : QStringList{};
}

void MainWindow::noteRecent() {
    // The input may also have changed to none, and then there is nothing to note.
    if (m_store && m_model.inputURL()) {
        m_store->setValue(QString::fromLatin1(kRecentKey),
                          withRecent(recentFiles(), *m_model.inputURL()));
    }
}

void MainWindow::fillRecentMenu() {
    // The menu owns the actions it made in addAction(), so clearing it also deletes the old
    // entries with their connections.
    m_recentMenu->clear();
    for (const QString& path : recentFiles()) {
        QAction* a = m_recentMenu->addAction(QFileInfo{path}.fileName());
        a->setToolTip(path);
        // A file that no longer exists stays in the list but cannot be chosen.
        a->setEnabled(QFileInfo::exists(path));
        // The path is captured by value because the handler runs long after the loop has ended.
        connect(a, &QAction::triggered, this, [this, path] { m_content->accept({path}); });
    }
}

// Closes what is on screen, not the window: a work screen is cleared at once, a batch only while
// it is not running, and the welcome screen has nothing to close.
void MainWindow::closeShown() {
    switch (m_content->screen()) {
    case Screen::batch:
        if (!m_batch.isRunning()) {
            m_batch.clear();
        }
        break;
    case Screen::work:
        m_model.clear();
        break;
    case Screen::welcome:
        break;
    }
}

QWidget* MainWindow::showShortcuts() {
    // Made on first use, owned by the window and shown again afterwards; raising and activating
    // matter when it is already open behind another window.
    if (!m_shortcuts) {
        m_shortcuts = new ShortcutSheet{this};
    }
    m_shortcuts->show();
    m_shortcuts->raise();
    m_shortcuts->activateWindow();
    return m_shortcuts;
}

// Returns true when the key is used up and false when it should take its normal way. Without an
// analysis there is nothing to play, so the key is left alone.
bool MainWindow::playbackKey(QKeyEvent& event) {
    const std::optional<keys::Key> key = playbackKeyOf(event);
    if (!key || m_content->screen() != Screen::work || !m_model.analysis()) {
        return false;
    }
    // With the focus in the timeline, the arrows are routed to pause actions, which end in the
    // default branch below and are left unconsumed.
    const keys::Action action = keys::route(*key, focusKind(QApplication::focusWidget()), false);
    const double duration = m_model.analysis()->duration;
    switch (action) {
    case keys::Action::playPause:
        // During encoding Space does nothing, but it is still reported as used so that it does not
        // go on to the scroll area.
        if (m_model.phase() != AppModel::Phase::encoding) {
            m_model.togglePlayback();
        }
        return true;
    case keys::Action::stepBack:
        m_model.seek(keys::stepTarget(m_model.playhead(), -keys::kStepSeconds, duration));
        return true;
    case keys::Action::stepForward:
        m_model.seek(keys::stepTarget(m_model.playhead(), keys::kStepSeconds, duration));
        return true;
    default:
        return false;
    }
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    // Covers keys that reach the window itself; those on their way through the scroll area are
    // caught in eventFilter().
    if (playbackKey(*event)) {
        event->accept();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_scroll && event->type() == QEvent::KeyPress &&
        playbackKey(*static_cast<QKeyEvent*>(event))) {
        return true;
    }
    // The content's layout asks for a new size whenever a screen, phase or section changes.
    if (watched == m_content && event->type() == QEvent::LayoutRequest && !m_fitPending) {
        m_fitPending = true;
        // The filter sees the request before the content does, so the size hint is read only once
        // control is back in the event loop.
        QTimer::singleShot(0, this, [this] {
            m_fitPending = false;
            fitToContent();
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

// Sets the minimum and the actual size from the content's height. With content of 900, a menu bar
// of 30 and 770 available, 930 are wanted, so it scrolls: the minimum height becomes 230 and an
// unresized window gets 770. With content of 600, both become 630.
void MainWindow::fitToContent() {
    const int contentHeight = m_content->sizeHint().height();
    const int chrome =
        (menuWidget() && menuWidget()->isVisibleTo(this)) ? menuWidget()->sizeHint().height() : 0;
    // Without a screen the available height equals the wanted one, so nothing scrolls.
    int available = contentHeight + chrome;
    if (const QScreen* s = screen()) {
        // The title bar and borders take up screen height too, but resize() does not count them.
        const int frame = std::max(0, frameGeometry().height() - geometry().height());
        available = s->availableGeometry().height() - frame;
    }
    const int wanted = contentHeight + chrome;
    const bool scrolls = wanted > available;
    // The scroll bar's width is added so that it does not take room from the content, which would
    // then need to scroll sideways.
    const int minimumWidth =
        ContentView::kWidth + (scrolls ? m_scroll->verticalScrollBar()->sizeHint().width() : 0);
    // Always on while scrolling, to match the width just reserved for the bar.
    m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    // What the content needs is the minimum; only on a screen too small for it can the
    // window be shorter still, and the content scrolls.
    const QSize least{minimumWidth, scrolls ? std::min(available, chrome + 200) : wanted};
    // A window the user has not resized follows its content (taller for the work screen,
    // shorter again for the welcome screen or a failure); a resized one keeps its size
    // unless the content needs more.
    QSize next = m_userSized ? size() : QSize{minimumWidth, std::min(wanted, available)};
    // Takes the larger value of each dimension, so a window sized by the user still grows when the
    // content needs it.
    next = next.expandedTo(least);
    // Known before the minimum is raised: a larger minimum resizes the window at once, and
    // that growth is not the user's doing.
    m_fittedSize = next;
    setMinimumSize(least);
    resize(next);
    // Comes after the resize, since it works with the frame's new bottom edge.
    keepOnScreen();
    emit fitted();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Only a window made larger than fitted was sized by the user; one the screen or the
    // window manager kept smaller was not.
    if (isVisible() && (width() > m_fittedSize.width() || height() > m_fittedSize.height())) {
        m_userSized = true;
        m_sizeSaveTimer.start();
    }
}

void MainWindow::rememberSize() {
    if (m_store) {
        // Width and height go under separate keys, and the constructor restores a size only when
        // it finds both.
        m_store->setValue(QString::fromLatin1(kWidthKey), width());
        m_store->setValue(QString::fromLatin1(kHeightKey), height());
    }
}

void MainWindow::keepOnScreen() {
    const QScreen* s = screen();
    if (!isVisible() || !s) {
        return;
    }
    // A window grows downwards from its top edge; left there, the work screen could push
    // the result panel and its save button below the screen.
    const QRect area = s->availableGeometry();
    // Both values name the last row inside their rectangle, so the difference is the number of
    // rows hanging over.
    const int overflow = frameGeometry().bottom() - area.bottom();
    if (overflow > 0) {
        // With a frame ending at 1100 and an area ending at 1040, a window at y = 100 moves up by
        // 60 to y = 40. The top of the area is the limit, so the title bar stays within reach even
        // when the window is taller than the screen.
        move(pos().x(), std::max(area.top(), pos().y() - overflow));
    }
}

} // namespace sorvane::ui
