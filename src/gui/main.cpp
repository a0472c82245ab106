#include <QApplication>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "gui/form_runtime.h"
#include "gui/headless.h"
#include "gui/main_window.h"
#include "platform/qt/qt_dialogs.h"

namespace {

constexpr const char* kUsage =
    "Usage: brenlow [--headless] [--version]\n"
    "  --headless  run without a window: monitor the configured UDP port and print the\n"
    "              window's events on standard output until SIGINT or SIGTERM\n"
    "  --version   print the version and exit\n";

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

// --version and --help: exit status 2, with the reason, when the text could not be written.
int printed(const char* text) {
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "brenlow: cannot write standard output: %s\n", std::strerror(errno));
        return 2;
    }
    return 0;
}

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
    brenlow::quitOnTerminationSignals();

    brenlow::QtDialogs dialogs;
    brenlow::QtShell shell;
    brenlow::FormRuntime runtime(dialogs, shell);
    // A modal box holds datagrams back until it closes; they wait in the socket's buffer.
    dialogs.setModalHook([&runtime](bool open) { runtime.winsock1().setDeliveryPaused(open); });

    brenlow::MainWindow window(runtime.form());
    dialogs.setParent(&window);
    runtime.load();
    window.syncAll();
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    bool headless = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            return printed((brenlow::versionLine() + "\n").c_str());
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            return printed(kUsage);
        }
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        }
    }
    if (headless) {
        // No toolkit options here, so anything else is a mistake.
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--headless") != 0) {
                std::fprintf(stderr, "brenlow: unknown option %s\n%s", argv[i], kUsage);
                return 2;
            }
        }
        return brenlow::runHeadless(argc, argv);
    }
    return runWindow(argc, argv);
}
