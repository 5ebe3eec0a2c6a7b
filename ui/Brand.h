#pragma once
// Sorvane's brand colours and the one gradient made from them. The colours are sRGB,
// fully opaque, created once on first use and never changed. GUI thread only (QColor and
// QLinearGradient are plain values, but they serve painting code).

#include <QColor>
#include <QLinearGradient>
#include <QPalette>
#include <QRectF>

namespace sorvane::ui::Brand {

// Blue start colour of the gradient (0.30, 0.50, 1.00).
[[nodiscard]] const QColor& start();
// Violet end colour of the gradient (0.48, 0.30, 0.95).
[[nodiscard]] const QColor& end();
// Accent of every control in the window (0.39, 0.40, 0.97).
[[nodiscard]] const QColor& tint();

// A horizontal linear gradient over `rect`'s full width: start at the left edge, end at
// the right edge, two evenly spaced stops.
[[nodiscard]] QLinearGradient gradient(const QRectF& rect);

// The hierarchical label colours the views share, derived from the palette's text
// colour so they follow light and dark themes: secondary is the text colour at 0.55,
// tertiary at 0.3. `opacity` multiplies on top (secondary at 0.12 for a faint fill).
[[nodiscard]] QColor secondary(const QPalette& palette, double opacity = 1.0);
[[nodiscard]] QColor tertiary(const QPalette& palette, double opacity = 1.0);

// Mint green, the colour of restored pauses, at `opacity`.
[[nodiscard]] QColor mint(double opacity = 1.0);

} // namespace sorvane::ui::Brand
