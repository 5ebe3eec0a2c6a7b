// The one entry point: the self-test, the command-line mode or the desktop application.

#include "app/Cli.h"
#include "app/DesktopApp.h"
#include "app/Launch.h"
#include "app/SelfTest.h"

#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const sorvane::LaunchPlan plan = sorvane::planLaunch(args);
    switch (plan.mode) {
    case sorvane::LaunchMode::selfTest:
        return sorvane::runSelfTest(std::cout);
    case sorvane::LaunchMode::cli:
        return sorvane::runCLI(args, std::cout);
    case sorvane::LaunchMode::desktop:
        break;
    }
    sorvane::runDesktopApp(argc, argv, plan);
    return 0;
}
