#pragma once
// Text contrast as the WCAG defines it, and the text colours of the window's hierarchy
// worked out from the palette so that every text reads at 4.5:1 or better against the
// window's background, in a light palette as in a dark one. A tone keeps its hue and is
// only darkened (on a light background) or lightened (on a dark one) as far as needed.
// Pure functions of colour values; any thread.

#include <QColor>
#include <QPalette>

namespace sorvane::ui::contrast {

// WCAG AA for body text.
inline constexpr double kMinimumRatio = 4.5;
// WCAG AA for the parts of a control that show its state, a focus ring among them.
inline constexpr double kControlRatio = 3.0;

// Relative luminance of an opaque sRGB colour, 0 (black) to 1 (white).
[[nodiscard]] double luminance(const QColor& colour);

// `foreground` painted over the opaque `background`, honouring its alpha.
[[nodiscard]] QColor over(const QColor& foreground, const QColor& background);

// The contrast ratio of a (possibly translucent) text colour on an opaque background,
// 1 to 21.
[[nodiscard]] double ratio(const QColor& text, const QColor& background);

// `wanted` if it reads at `minimum` on `background`, else the nearest colour of its hue,
// mixed towards black or white, that does. Opaque.
[[nodiscard]] QColor readable(const QColor& wanted, const QColor& background,
                              double minimum = kMinimumRatio);

} // namespace sorvane::ui::contrast

namespace sorvane::ui {

// The kinds of text besides the primary one.
enum class TextTone { secondary, tertiary, green, red, orange, link };

// The colour of a text of `tone` on the palette's window background.
[[nodiscard]] QColor textColour(TextTone tone, const QPalette& palette);
// The same on another opaque `background` (a tinted backdrop).
[[nodiscard]] QColor textColour(TextTone tone, const QPalette& palette, const QColor& background);

// The keyboard focus ring: the palette's highlight, made to stand at 3:1 or better against
// the window's background and the batch list's backdrop.
[[nodiscard]] QColor focusRingColour(const QPalette& palette);

// The backdrop of the batch list: the window with a faint secondary tint.
[[nodiscard]] QColor listBackdrop(const QPalette& palette);

} // namespace sorvane::ui
