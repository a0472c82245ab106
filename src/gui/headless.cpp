#include "gui/headless.h"

#include <QCoreApplication>
#include <cstdio>
#include <iostream>

#include "gui/form_runtime.h"
#include "platform/qt/qt_dialogs.h"

namespace brenlow {
int runHeadless(int argc, char** argv, bool json) {
    QCoreApplication app(argc, argv);
    // Events are written in one go after each run of datagrams: a reader on a pipe sees
    // them at once, without a write per line at tens of thousands of datagrams a second.
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    quitOnTerminationSignals();

    StderrDialogs dialogs;
    StderrShell shell;
    FormRuntime runtime(dialogs, shell, &std::cout,
                        json ? EventLog::Format::kJson : EventLog::Format::kText);
    runtime.winsock1().setBatchEndHandler([] { std::fflush(stdout); });

    runtime.load();
    // Start-up has already tried when the station chose to start at launch; a second try
    // would only repeat its message.
    if (!runtime.monitoring() && !runtime.form().CBAutoMon.checked()) {
        runtime.clickStart();
    }
    std::fflush(stdout);
    if (!runtime.monitoring()) {
        return 2;
    }
    // Nobody can click "Start" on a box without a window: a watchdog restart that failed
    // ends the run, so a service manager sees it and can start the program again.
    runtime.afterTimerTick = [&runtime] {
        if (!runtime.monitoring()) {
            QCoreApplication::exit(2);
        }
    };
    const int status = app.exec();
    std::fflush(stdout);
    return status == 0 || status == 2 ? status : 1;
}

}  // namespace brenlow
