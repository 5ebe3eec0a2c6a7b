#pragma once
// Starts the desktop application: the scene with its two models and the one window.
// Runs the Qt event loop on the calling (main) thread until the application quits.

namespace sorvane::ui {

int runDesktopApp(int argc, char** argv);

} // namespace sorvane::ui
