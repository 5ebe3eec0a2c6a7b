#include "ui/AppIcon.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// Resources of a static library are registered by hand; the macro must be called from the
// global namespace.
static void registerResources() {
    Q_INIT_RESOURCE(sorvane);
}

namespace sorvane::ui {

QIcon appIcon() {
    static const bool registered = (registerResources(), true);
    (void)registered;
    QSvgRenderer renderer{QStringLiteral(":/sorvane/sorvane.svg")};
    QIcon icon;
    if (!renderer.isValid()) {
        return icon;
    }
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap{size, size};
        pixmap.fill(Qt::transparent);
        QPainter painter{&pixmap};
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace sorvane::ui
