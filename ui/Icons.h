#pragma once
// The one place where Sorvane's symbol names ("film", "play.fill", …) become icons.
// A plain icon comes from the desktop's icon theme when the theme has it and is painted
// by Sorvane otherwise; a tinted icon is always painted, in the given brush (a colour or
// the brand gradient), so coloured status symbols look the same on every desktop and on
// a bare offscreen system. The glyphs are vector paths, sharp at every size and device
// pixel ratio. GUI thread.

#include <QBrush>
#include <QIcon>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace sorvane::ui::icons {

// Whether Sorvane knows the symbol; unknown names give an empty icon.
[[nodiscard]] bool isKnown(const QString& symbol);

// The freedesktop icon-theme name tried first for the symbol; empty when there is none.
[[nodiscard]] QString themeName(const QString& symbol);

// The theme's icon, or the painted glyph in the palette's text colour.
[[nodiscard]] QIcon symbol(const QString& symbol);

// The painted glyph filled with `brush`; disabled icons are drawn at 0.4 opacity.
[[nodiscard]] QIcon tinted(const QString& symbol, const QBrush& brush);

// The glyph's outline scaled into `rect` (kept square and centred), ready to fill.
[[nodiscard]] QPainterPath glyph(const QString& symbol, const QRectF& rect);

// Fills the glyph into `rect` with `brush`.
void paint(QPainter& painter, const QRectF& rect, const QString& symbol, const QBrush& brush);

} // namespace sorvane::ui::icons
