#pragma once
// What assistive technology is told about the timeline: the strip is a list with one item
// per pause, named by its place, its times and what saving does with it ("Pause 3 of 41,
// 1:02.4 to 1:04.0, cut"). The focused item follows the pause the keyboard is on, and an
// item's check state says whether the pause is cut. The items read the bar live; they own
// nothing but the bar and their index. The wording is a pure function so that tests need
// no screen reader. GUI thread only (the interfaces); the functions on any thread.

#include "model/Records.h"

#include <QString>

class QAccessibleInterface;
class QObject;

namespace sorvane::ui::timeline {

// A time with tenths: "1:02.4", "1:02:05.0"; negative or non-finite values read as 0.
[[nodiscard]] QString preciseTime(double seconds);

// "Pause 3 of 41, 1:02.4 to 1:04.0, cut" for the pause at `index` (from 0) of `count`;
// "kept" instead of "cut" for a restored pause.
[[nodiscard]] QString pauseAccessibleName(int index, int count, const Segment& pause, bool cut);

// Registers the timeline's accessible interfaces with Qt (once; later calls do nothing).
void installAccessibility();

} // namespace sorvane::ui::timeline
