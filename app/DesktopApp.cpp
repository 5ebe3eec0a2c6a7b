#include "app/DesktopApp.h"

#include "app/InterruptWatcher.h"
#include "platform/Services.h"
#include "platform/files/Paths.h"
#include "ui/AppIcon.h"
#include "ui/Panels.h"

#include <QApplication>
#include <QMetaObject>

#include <mutex>

namespace sorvane {

ui::LaunchPaths launchPaths(const LaunchPlan& plan) {
    ui::LaunchPaths paths;
    if (plan.initialFile) {
        paths.file = files::fromFsPath(*plan.initialFile);
    }
    if (plan.initialBatch) {
        paths.batch = files::fromFsPath(*plan.initialBatch);
    }
    return paths;
}

Handover launchHandover(const LaunchPlan& plan) {
    const ui::LaunchPaths paths = launchPaths(plan);
    Handover handover;
    if (paths.file) {
        handover.openPaths.append(*paths.file);
    }
    handover.batchPath = paths.batch;
    return handover;
}

namespace {

// Where a terminating signal sends the window's quit: the application while it runs.
struct SignalQuit {
    std::mutex mutex;
    QCoreApplication* app{nullptr};
    const InterruptWatcher* watcher{nullptr};

    // On the watcher's thread: ends the event loops with status 128 + the signal.
    void quit() {
        const std::lock_guard lock{mutex};
        if (app == nullptr || watcher == nullptr) {
            return;
        }
        const int status = 128 + watcher->signal();
        QMetaObject::invokeMethod(
            app, [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
    }
    void attach(QCoreApplication* running) {
        const std::lock_guard lock{mutex};
        app = running;
    }
};

} // namespace

int runDesktopApp(int argc, char** argv, const LaunchPlan& plan) {
    // A terminating signal (the session logging out, a kill) ends the window without a
    // question: the event loop quits, the scene goes, and with it whatever is being
    // written is cancelled (its temporary file removed, the destination untouched);
    // status 128 + the signal. Made before the application starts any thread, so that
    // every thread leaves the signals to the watcher.
    SignalQuit signalQuit;
    InterruptWatcher watcher{[&signalQuit] { signalQuit.quit(); }};
    signalQuit.watcher = &watcher;

    QApplication app{argc, argv};
    signalQuit.attach(&app);
    // Before the application goes, after everything made after it has.
    struct Detach {
        SignalQuit& quit;
        ~Detach() { quit.attach(nullptr); }
    } detach{signalQuit};
    if (watcher.signal() != 0) {
        return 128 + watcher.signal();
    }
    QApplication::setOrganizationName(QStringLiteral("Sorvane"));
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(SORVANE_APP_ID));
    QApplication::setWindowIcon(ui::appIcon());

    SingleInstance instance{SingleInstance::defaultSocketPath()};
    if (!instance.becomePrimary(launchHandover(plan))) {
        return 0;
    }

    ui::AppScene scene{makeDesktopServices(), ui::desktopWindowServices(), launchPaths(plan)};
    QObject::connect(&instance, &SingleInstance::received, &scene, &ui::AppScene::takeHandover);
    scene.show();
    return app.exec();
}

} // namespace sorvane
