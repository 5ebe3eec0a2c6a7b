/*
 * Works out text colours by measuring contrast and shifting a colour until it passes. Translucent
 * colours are first flattened onto their background, because contrast is defined on opaque ones; a
 * flattened colour that falls short is then mixed towards black or white by bisection. The tone,
 * backdrop and focus ring functions choose starting colours and lean on that one search.
 */
#include "ui/Contrast.h"

#include "ui/Brand.h"

#include <algorithm>
#include <cmath>

namespace sorvane::ui::contrast {

namespace {

// Undoes the sRGB curve so light adds up linearly: a channel of 0.5 becomes about 0.214. Near
// black the curve is a straight line.
double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor& from, const QColor& to, double t) {
    return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                            static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                            static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

double luminance(const QColor& colour) {
    const QColor c = colour.toRgb();
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// The background's own alpha is ignored, so callers flatten it first. Black at 0.55 over white
// gives 0.45 in each channel.
QColor over(const QColor& foreground, const QColor& background) {
    const QColor fg = foreground.toRgb();
    const QColor bg = background.toRgb();
    const double a = fg.alphaF();
    return QColor::fromRgbF(static_cast<float>(fg.redF() * a + bg.redF() * (1 - a)),
                            static_cast<float>(fg.greenF() * a + bg.greenF() * (1 - a)),
                            static_cast<float>(fg.blueF() * a + bg.blueF() * (1 - a)));
}

double ratio(const QColor& text, const QColor& background) {
    const QColor bg = over(background, Qt::white);
    const double a = luminance(over(text, bg));
    const double b = luminance(bg);
    // Taking the larger value on top makes the result the same for light on dark and dark on
    // light. Black on white gives 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readable(const QColor& wanted, const QColor& background, double minimum) {
    const QColor bg = over(background, Qt::white);
    const QColor start = over(wanted, bg);
    // Small margin over the minimum so rounding to 8-bit channels never drops below it.
    const double target = minimum + 0.05;
    if (ratio(start, bg) >= target) {
        return start;
    }
    // Near 0.18 black and white contrast about equally: 0.23 / 0.05 = 4.6 and 1.05 / 0.23 = 4.57.
    // Either side can therefore reach the default target of 4.55. A higher minimum may be out of
    // reach, and then the result is plain black or white.
    const QColor towards = luminance(bg) > 0.18 ? QColor{Qt::black} : QColor{Qt::white};
    double lo = 0.0;
    double hi = 1.0;
    // Bisection narrows down the smallest shift that passes. The low end is known to fail, so the
    // high end is the one returned.
    for (int i = 0; i < 30; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (ratio(mix(start, towards, mid), bg) >= target) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    return mix(start, towards, hi);
}

} // namespace sorvane::ui::contrast

namespace sorvane::ui {

QColor textColour(TextTone tone, const QPalette& palette) {
    return textColour(tone, palette, palette.color(QPalette::Active, QPalette::Window));
}

QColor focusRingColour(const QPalette& palette) {
    const QColor window =
        contrast::over(palette.color(QPalette::Active, QPalette::Window), Qt::white);
    // The second pass starts from the first one's ring and returns it unchanged if it already
    // reaches 3.05 on the backdrop.
    const QColor ring = contrast::readable(palette.color(QPalette::Active, QPalette::Highlight),
                                           window, contrast::kControlRatio);
    // The batch list's backdrop is a shade off the window; the ring shows on both.
    return contrast::readable(ring, listBackdrop(palette), contrast::kControlRatio);
}

QColor listBackdrop(const QPalette& palette) {
    // The tint's alpha is 0.55 * 0.06 = 0.033. The window is flattened onto white first, since
    // blending ignores the alpha beneath.
    return contrast::over(
        Brand::secondary(palette, 0.06),
        contrast::over(palette.color(QPalette::Active, QPalette::Window), Qt::white));
}

QColor textColour(TextTone tone, const QPalette& palette, const QColor& background) {
    // These are only starting points; a tone may come out darker or lighter, and always opaque.
    QColor wanted;
    switch (tone) {
    case TextTone::secondary:
        wanted = Brand::secondary(palette);
        break;
    case TextTone::tertiary:
        wanted = Brand::tertiary(palette);
        break;
    case TextTone::green:
        wanted = QColor::fromRgbF(0.20f, 0.70f, 0.33f);
        break;
    case TextTone::red:
        wanted = QColor::fromRgbF(0.90f, 0.22f, 0.21f);
        break;
    case TextTone::orange:
        wanted = QColor::fromRgbF(0.95f, 0.55f, 0.05f);
        break;
    case TextTone::link:
        wanted = Brand::tint();
        break;
    }
    return contrast::readable(wanted, background);
}

} // namespace sorvane::ui
