#pragma once
// The texts of the localization table (std::string) as Qt strings for the views.

#include <QString>

#include <string>

namespace sorvane::ui {

[[nodiscard]] inline QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace sorvane::ui
