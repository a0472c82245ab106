#include "gui/headless.h"

#include <QCoreApplication>
#include <cstdio>
#include <string>
#include <string_view>

#include "gui/form_runtime.h"
#include "platform/qt/qt_dialogs.h"

namespace brenlow {
namespace {

// Prints what the raw-messages pane gets, one line per datagram.
void printRaw(std::string_view appended) {
    if (appended.substr(0, 2) == "\r\n") {
        appended.remove_prefix(2);
    }
    std::string line = "RAW\t";
    line.append(appended);
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stdout);
}

}  // namespace

int runHeadless(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // A reader on a pipe sees each event as it happens.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    quitOnTerminationSignals();

    StderrDialogs dialogs;
    StderrShell shell;
    FormRuntime runtime(dialogs, shell);
    Form1& form = runtime.form();
    form.TBLog.appended = printRaw;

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
