// The one entry point: the self-test, the command-line mode, the help and version texts,
// or the desktop application.

#include "app/Cli.h"
#include "app/CliOptions.h"
#include "app/DesktopApp.h"
#include "app/Launch.h"
#include "app/SelfTest.h"

#include <QCoreApplication>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

QtMessageHandler g_qtHandler = nullptr;

// While the application object is being built, Qt connects to the display; where there
// is none it reports a fatal error and aborts (a core dump for a plain mistake). The
// platform plugin's chatter is held back then, and its fatal error becomes one line that
// points to the command line, and exit status 1.
void startupMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (QCoreApplication::startingUp()) {
        if (type == QtFatalMsg) {
            std::fputs("sorvane: cannot open the window (no display); use sorvane --cli for the "
                       "command line, or sorvane --help\n",
                       stderr);
            std::fflush(stderr);
            std::_Exit(1);
        }
        if (context.category != nullptr && std::strncmp(context.category, "qt.qpa.", 7) == 0) {
            return;
        }
    }
    if (g_qtHandler != nullptr) {
        g_qtHandler(type, context, message);
    }
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    const sorvane::LaunchPlan plan = sorvane::planLaunch(args);
    switch (plan.mode) {
    case sorvane::LaunchMode::selfTest:
        return sorvane::runSelfTest(std::cout);
    case sorvane::LaunchMode::cli:
        return sorvane::runCLI(args, std::cout, std::cerr);
    case sorvane::LaunchMode::help:
        std::cout << sorvane::cliHelp();
        return 0;
    case sorvane::LaunchMode::version:
        std::cout << sorvane::cliVersion() << '\n';
        return 0;
    case sorvane::LaunchMode::desktop:
        break;
    }
    g_qtHandler = qInstallMessageHandler(startupMessages);
    return sorvane::runDesktopApp(argc, argv, plan);
}
