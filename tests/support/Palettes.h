/*
 * Builds a dark QPalette from a handful of base colours, deriving the bevel shades from the button
 * colour so that they follow it when it changes. The result is returned by value and nothing is
 * applied to the application; the caller decides where to set it.
 */
#pragma once
// The dark palette a dark desktop theme gives Qt's own style, for tests and the state
// renderer that check and show the window under it.

#include <QColor>
#include <QPalette>

namespace sorvane::test {

inline QPalette darkPalette() {
    QPalette p;
    const QColor window{0x2b, 0x2b, 0x2e};
    const QColor base{0x1f, 0x1f, 0x22};
    const QColor text{0xe8, 0xe8, 0xea};
    const QColor button{0x3a, 0x3a, 0x3e};
    const QColor disabledText{0x7a, 0x7a, 0x80};
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, button);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, button);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, disabledText);
    p.setColor(QPalette::Light, button.lighter(130));
    p.setColor(QPalette::Midlight, button.lighter(115));
    p.setColor(QPalette::Mid, button.darker(120));
    p.setColor(QPalette::Dark, button.darker(160));
    p.setColor(QPalette::Shadow, Qt::black);
    p.setColor(QPalette::Highlight, QColor{0x3d, 0x6c, 0xd6});
    p.setColor(QPalette::HighlightedText, Qt::white);
    // setColor without a group writes the active, inactive and disabled groups alike, so these
    // disabled overrides must come after the general colours or they would be overwritten.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Disabled, role, disabledText);
    }
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor{0x55, 0x55, 0x5a});
    return p;
}

} // namespace sorvane::test
