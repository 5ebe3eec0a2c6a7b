#pragma once
// Starts the desktop application: hands the launch files to an instance that runs
// already (and then returns at once), or builds the scene with its two models and the
// one window and runs the Qt event loop on the calling (main) thread until it quits.

namespace sorvane::ui {

int runDesktopApp(int argc, char** argv);

} // namespace sorvane::ui
