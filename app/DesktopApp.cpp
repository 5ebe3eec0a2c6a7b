#include "app/DesktopApp.h"

#include "platform/Services.h"
#include "platform/files/Paths.h"
#include "ui/AppIcon.h"
#include "ui/Panels.h"

#include <QApplication>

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

int runDesktopApp(int argc, char** argv, const LaunchPlan& plan) {
    QApplication app{argc, argv};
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
