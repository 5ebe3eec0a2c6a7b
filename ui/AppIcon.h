#pragma once
// Sorvane's application icon, drawn from the SVG built into the program, so the window
// and the About panel show it whether or not the desktop has it installed. GUI thread.

#include <QIcon>

namespace sorvane::ui {

[[nodiscard]] QIcon appIcon();

} // namespace sorvane::ui
