#pragma once
// Starts the desktop application: hands the launch files to an instance that runs
// already (and then returns at once), or builds the scene with its two models and the
// one window and runs the Qt event loop on the calling (main) thread until it quits.
// This is the only place that turns the launch plan into what the scene is given.

#include "app/Launch.h"
#include "platform/desktop/SingleInstance.h"
#include "ui/AppScene.h"

namespace sorvane {

// The plan's "--open" file and "--batch" folder as the scene takes them.
[[nodiscard]] ui::LaunchPaths launchPaths(const LaunchPlan& plan);
// The same paths as a later launch hands them to the running instance.
[[nodiscard]] Handover launchHandover(const LaunchPlan& plan);

// Returns the exit status: 0, or 128 + the signal that ended the window (see
// InterruptWatcher: every terminating signal that can be caught).
int runDesktopApp(int argc, char** argv, const LaunchPlan& plan);

} // namespace sorvane
