/*
 * Derives each style from a copy of the given font, working in points or pixels, whichever unit
 * that font was set in.
 */
#include "ui/Fonts.h"

#include <QFontDatabase>
#include <QFontMetricsF>

#include <algorithm>

namespace sorvane::ui::fonts {

QFont caption(const QFont& base) {
    QFont f = base;
    // A font sized in pixels reports a point size of -1.
    if (base.pointSizeF() > 0) {
        f.setPointSizeF(base.pointSizeF() * 0.85);
    } else {
        // The cast rounds down, so 13 px gives 11.05 and then 11; the lower bound matters because
        // a pixel size of 0 is invalid.
        f.setPixelSize(std::max(1, static_cast<int>(base.pixelSize() * 0.85)));
    }
    return f;
}

QFont headline(const QFont& base) {
    QFont f = base;
    f.setWeight(QFont::Bold);
    return f;
}

QFont tabularDigits(const QFont& base) {
    const QFontMetricsF metrics{base};
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('0'));
    bool equal = true;
    for (char digit = '1'; digit <= '9' && equal; ++digit) {
        equal = qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), advance);
    }
    if (equal) {
        return base;
    }
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (base.pointSizeF() > 0) {
        fixed.setPointSizeF(base.pointSizeF());
    } else {
        fixed.setPixelSize(base.pixelSize());
    }
    fixed.setWeight(base.weight());
    return fixed;
}

} // namespace sorvane::ui::fonts
