#include "gui/headless.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>

#include "gui/form_runtime.h"
#include "platform/qt/qt_dialogs.h"

namespace brenlow {
int runHeadless(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Events are written in one go after each run of datagrams: a reader on a pipe sees
    // them at once, without a write per line at tens of thousands of datagrams a second.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    quitOnTerminationSignals();

    StderrDialogs dialogs;
    StderrShell shell;
    FormRuntime runtime(dialogs, shell, &std::cout);
    runtime.winsock1().setBatchEndHandler([] { std::fflush(stdout); });

    runtime.load();
    if (!runtime.monitoring()) {
        runtime.clickStart();
    }
    std::fflush(stdout);
    if (!runtime.monitoring()) {
        return 2;
    }
    const int status = app.exec();
    std::fflush(stdout);
    return status == 0 ? 0 : 1;
}

}  // namespace brenlow
