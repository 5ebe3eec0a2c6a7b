#include "ui/AppScene.h"

#include "prefs/Completion.h"
#include "prefs/Stats.h"
#include "ui/AboutDialog.h"
#include "ui/ContentView.h"
#include "ui/MainWindow.h"
#include "ui/WindowLogic.h"

#include <QGuiApplication>
#include <QScreen>

namespace sorvane::ui {

AppScene::AppScene(Services services, WindowServices windowServices, LaunchPaths launch,
                   QObject* parent)
    : QObject{parent}, m_services{std::move(services)}, m_launch{std::move(launch)},
      m_model{m_services, m_launch.file}, m_batch{m_services},
      m_window{std::make_unique<MainWindow>(m_model, m_batch, std::move(windowServices))} {
    connect(m_window.get(), &MainWindow::aboutRequested, this, &AppScene::showAbout);
    connect(m_window->content(), &ContentView::shown, this, &AppScene::contentShown);
    connect(m_window.get(), &MainWindow::fitted, this, &AppScene::windowFitted);
}

AppScene::~AppScene() {
    // The window's views refer to the models; they go first.
    delete m_about;
    m_window.reset();
}

void AppScene::show() {
    m_window->show();
}

void AppScene::openFromSystem(const QString& path) {
    if (takesSystemFile(path, m_batch.isRunning(), m_batch.items().empty())) {
        m_model.load(path);
    }
}

void AppScene::takeHandover(const Handover& handover) {
    for (const QString& path : handover.openPaths) {
        openFromSystem(path);
    }
    if (handover.batchPath) {
        m_batch.setItems({*handover.batchPath});
    }
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
}

void AppScene::contentShown() {
    if (m_services.notifier) {
        Completion::requestPermission(*m_services.notifier);
    }
    if (m_launch.batch) {
        m_batch.setItems({*m_launch.batch});
    }
    if (m_launch.file) {
        centreWindow();
        // The launch file is loaded from the event loop, just after the window shows, and
        // its work screen makes the window much taller: until the window has the height of
        // the loaded file it is centred again at each new height. A window shown again with
        // the file in place is centred once, and later growth leaves it where it is.
        m_centreWhenLoaded = !m_model.inputURL().has_value();
    }
}

void AppScene::windowFitted() {
    if (m_centreWhenLoaded) {
        centreWindow();
        m_centreWhenLoaded = !m_model.inputURL().has_value();
    }
}

void AppScene::centreWindow() {
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (!screens.isEmpty()) {
        m_window->move(
            centredOrigin(screens.front()->availableGeometry(), m_window->frameGeometry().size()));
    }
}

void AppScene::showAbout() {
    // The total is read at each showing, also when the panel is open already: a save may
    // have added to it since.
    const QString credits =
        aboutCredits(m_services.store ? Stats::savedDescription(*m_services.store)
                                      : Stats::savedDescription(0.0));
    if (!m_about) {
        m_about = new AboutDialog{credits, m_window.get()};
        m_about->setAttribute(Qt::WA_DeleteOnClose);
    } else {
        m_about->setCredits(credits);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

} // namespace sorvane::ui
