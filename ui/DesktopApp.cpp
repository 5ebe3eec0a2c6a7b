#include "ui/DesktopApp.h"

#include "model/Localization.h"

#include <QApplication>
#include <QMainWindow>

namespace sorvane::ui {

int runDesktopApp(int argc, char** argv) {
    QApplication app{argc, argv};
    QMainWindow window;
    window.setWindowTitle(QString::fromStdString(l10n::text("Sorvane")));
    window.resize(640, 480);
    window.show();
    return app.exec();
}

} // namespace sorvane::ui
