/*
 * Hands out the fixed colours by reference and works out the label colours anew from the palette
 * passed in. Nothing taken from a palette is kept, so a theme change needs no reset here. Each
 * gradient is built per call because its end points lie on the given rectangle.
 */
#include "ui/Brand.h"

namespace sorvane::ui::Brand {

const QColor& start() {
    static const QColor colour = QColor::fromRgbF(0.30f, 0.50f, 1.00f);
    return colour;
}

const QColor& end() {
    static const QColor colour = QColor::fromRgbF(0.48f, 0.30f, 0.95f);
    return colour;
}

const QColor& tint() {
    static const QColor colour = QColor::fromRgbF(0.39f, 0.40f, 0.97f);
    return colour;
}

QLinearGradient gradient(const QRectF& rect) {
    QLinearGradient g{rect.left(), rect.center().y(), rect.right(), rect.center().y()};
    g.setColorAt(0.0, start());
    g.setColorAt(1.0, end());
    return g;
}

namespace {
QColor textAt(const QPalette& palette, double alpha) {
    QColor c = palette.color(QPalette::Active, QPalette::WindowText);
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}
} // namespace

QColor secondary(const QPalette& palette, double opacity) {
    return textAt(palette, 0.55 * opacity);
}

QColor tertiary(const QPalette& palette, double opacity) {
    return textAt(palette, 0.3 * opacity);
}

QColor mint(double opacity) {
    return QColor::fromRgbF(0.0f, 0.78f, 0.75f, static_cast<float>(opacity));
}

} // namespace sorvane::ui::Brand
