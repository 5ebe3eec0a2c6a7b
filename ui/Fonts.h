#pragma once
// The text styles the views share, derived from the widget's own font so that the
// desktop's font choice and size carry through: caption (smaller), headline (bold) and
// a variant whose digits all have the same width, for times that change while shown.
// GUI thread.

#include <QFont>

namespace sorvane::ui::fonts {

// About 85 % of the base size, for legends, hints and link buttons.
[[nodiscard]] QFont caption(const QFont& base);

// The base font in bold, for titles and file names.
[[nodiscard]] QFont headline(const QFont& base);

// `base` itself when its ten digits already share one advance (most UI fonts), else
// the system's fixed-pitch font at the same size, so a running time never jitters.
[[nodiscard]] QFont tabularDigits(const QFont& base);

} // namespace sorvane::ui::fonts
