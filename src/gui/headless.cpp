#include "gui/headless.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>

#include "gui/form_runtime.h"
#include "platform/qt/qt_dialogs.h"

namespace brenlow {
int runHeadless(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A reader on a pipe sees each event as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    quitOnTerminationSignals();

    StderrDialogs dialogs;
    StderrShell shell;
    FormRuntime runtime(dialogs, shell, &std::cout);

    runtime.load();
    if (!runtime.monitoring()) {
        runtime.clickStart();
    }
    if (!runtime.monitoring()) {
        return 2;
    }
    const int status = app.exec();
    std::fflush(stdout);
    return status == 0 ? 0 : 1;
}

}  // namespace brenlow
