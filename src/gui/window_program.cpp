#include "gui/window_program.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/main_window.h"
#include "gui/qt_dialogs.h"
#include "runtime/form_runtime.h"

namespace brenlow {
namespace {

constexpr const char* kNoDisplay =
    "brenlow: no display found; brenlow --headless runs without one\n";

bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt would try its default platform and abort; without a display or a platform named there
// is nothing to try.
bool displayNamed(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}

// While the window's platform is being opened, Qt's fatal error (no platform could be
// opened) becomes the message above and status 2 instead of an abort.
QtMessageHandler qtHandler = nullptr;
void onQtMessageWhileOpening(QtMsgType type, const QMessageLogContext& context,
                             const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplay, stderr);
        std::_Exit(2);
    }
    if (qtHandler != nullptr) {
        qtHandler(type, context, text);
    }
}

}  // namespace

int runWindow(int argc, char** argv) {
    if (!displayNamed(argc, argv)) {
        std::fputs(kNoDisplay, stderr);
        return 2;
    }
    qtHandler = qInstallMessageHandler(onQtMessageWhileOpening);
    QApplication app(argc, argv);
    qInstallMessageHandler(qtHandler);
    QApplication::setApplicationName(QStringLiteral("Brenlow"));
    QApplication::setDesktopFileName(QStringLiteral("brenlow"));
    quitOnTerminationSignals();

    QtDialogs dialogs;
    QtShell shell;
    FormRuntime runtime(dialogs, shell);
    // A modal box holds datagrams back until it closes; they wait in the socket's buffer.
    dialogs.setModalHook([&runtime](bool open) { runtime.winsock1().setDeliveryPaused(open); });

    MainWindow window(runtime.form());
    dialogs.setParent(&window);
    runtime.load();
    window.syncAll();
    window.show();
    return app.exec();
}

}  // namespace brenlow
