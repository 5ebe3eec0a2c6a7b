/*
 * Sets up the application object, settles whether this process is the primary one, and only then
 * builds the services and the scene. A process that is not primary passes its launch paths on and
 * exits with 0.
 */
#include "ui/DesktopApp.h"

#include "app/Launch.h"
#include "platform/Services.h"
#include "platform/desktop/SingleInstance.h"
#include "platform/files/Paths.h"
#include "ui/AppIcon.h"
#include "ui/AppScene.h"
#include "ui/Panels.h"

#include <QApplication>

namespace sorvane::ui {

namespace {

// The launch values as a later launch hands them to the running instance.
Handover launchHandover() {
    Handover handover;
    if (const auto& file = initialFileURL()) {
        handover.openPaths.append(files::fromFsPath(*file));
    }
    if (const auto& batch = initialBatchURL()) {
        handover.batchPath = files::fromFsPath(*batch);
    }
    return handover;
}

} // namespace

int runDesktopApp(int argc, char** argv) {
    QApplication app{argc, argv};
    // The names come before the services because Qt builds its standard paths from them.
    QApplication::setOrganizationName(QStringLiteral("Sorvane"));
    QApplication::setApplicationName(QStringLiteral("Sorvane"));
    QApplication::setApplicationVersion(QStringLiteral(SORVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral(SORVANE_APP_ID));
    QApplication::setWindowIcon(appIcon());

    SingleInstance instance{SingleInstance::defaultSocketPath()};
    if (!instance.becomePrimary(launchHandover())) {
        return 0;
    }

    // Declared after the application and the instance, so it is destroyed before both.
    AppScene scene{makeDesktopServices(), desktopWindowServices()};
    // Connected before the event loop starts, so handovers arriving in the loop reach the scene.
    QObject::connect(&instance, &SingleInstance::received, &scene, &AppScene::takeHandover);
    scene.show();
    return app.exec();
}

} // namespace sorvane::ui
