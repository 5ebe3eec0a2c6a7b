#include "ui/MainWindow.h"

#include "model/Localization.h"
#include "ui/ContentView.h"

#include <QEvent>
#include <QMenuBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>

#include <algorithm>

namespace sorvane::ui {

MainWindow::MainWindow(AppModel& model, BatchModel& batch, WindowServices services, QWidget* parent)
    : QMainWindow{parent}, m_content{new ContentView{model, batch, std::move(services)}},
      m_scroll{new QScrollArea{this}} {
    setWindowTitle(QString::fromStdString(l10n::text("Sorvane")));

    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidgetResizable(true);
    m_scroll->setWidget(m_content);
    setCentralWidget(m_scroll);

    QMenu* help = menuBar()->addMenu(QString::fromStdString(l10n::text("menu.help")));
    QAction* about = help->addAction(QString::fromStdString(l10n::text("about.menu")));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &MainWindow::aboutRequested);

    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut{QKeySequence{key}, this};
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, m_content, &ContentView::pressReturn);
    }

    m_content->installEventFilter(this);
    fitToContent();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The content's layout asks for a new size whenever a screen, phase or section changes.
    if (watched == m_content && event->type() == QEvent::LayoutRequest && !m_fitPending) {
        m_fitPending = true;
        QTimer::singleShot(0, this, [this] {
            m_fitPending = false;
            fitToContent();
        });
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::fitToContent() {
    const int contentHeight = m_content->sizeHint().height();
    const int chrome =
        (menuWidget() && menuWidget()->isVisibleTo(this)) ? menuWidget()->sizeHint().height() : 0;
    int available = contentHeight + chrome;
    if (const QScreen* s = screen()) {
        const int frame = std::max(0, frameGeometry().height() - geometry().height());
        available = s->availableGeometry().height() - frame;
    }
    const int wanted = contentHeight + chrome;
    const int height = std::min(wanted, available);
    const bool scrolls = height < wanted;
    const int width =
        ContentView::kWidth + (scrolls ? m_scroll->verticalScrollBar()->sizeHint().width() : 0);
    m_scroll->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    setFixedWidth(width);
    // The window is as tall as its content; only on a screen too small for it can it be
    // made shorter still, and the content scrolls.
    setMinimumHeight(scrolls ? std::min(height, chrome + 200) : height);
    setMaximumHeight(wanted);
    resize(width, height);
    keepOnScreen();
    emit fitted();
}

void MainWindow::keepOnScreen() {
    const QScreen* s = screen();
    if (!isVisible() || !s) {
        return;
    }
    // A window grows downwards from its top edge; left there, the work screen could push
    // the result panel and its save button below the screen.
    const QRect area = s->availableGeometry();
    const int overflow = frameGeometry().bottom() - area.bottom();
    if (overflow > 0) {
        move(pos().x(), std::max(area.top(), pos().y() - overflow));
    }
}

} // namespace sorvane::ui
