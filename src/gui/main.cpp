/*
 * Reads the command line and runs the program with a window or headless. --version and --help end
 * it with status 0 as soon as they are met, while a wrong use of the headless options ends it with
 * 2. The window is bound to the form before the settings are loaded, then synced and shown.
 */
#include <QApplication>
#include <clocale>
#include <cstdio>
#include <cstring>

#include "gui/form_runtime.h"
#include "gui/headless.h"
#include "gui/main_window.h"
#include "platform/qt/qt_dialogs.h"

namespace {

constexpr const char* kUsage =
    "Usage: brenlow [--headless [--json]] [--version]\n"
    "  --headless  run without a window: monitor the configured UDP port and print the\n"
    "              window's events on standard output until SIGINT or SIGTERM\n"
    "  --json      with --headless: each event as one JSON object a line\n"
    "  --version   print the version and exit\n";

int runWindow(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Brenlow"));
    QApplication::setDesktopFileName(QStringLiteral("brenlow"));
    brenlow::quitOnTerminationSignals();

    // Locals are destroyed in reverse order: the window lets go of the form first, then the
    // runtime goes, and the dialogs and shell it was given go last.
    brenlow::QtDialogs dialogs;
    brenlow::QtShell shell;
    brenlow::FormRuntime runtime(dialogs, shell);
    // A modal box holds datagrams back until it closes; they wait in the socket's buffer.
    dialogs.setModalHook([&runtime](bool open) { runtime.winsock1().setDeliveryPaused(open); });

    brenlow::MainWindow window(runtime.form());
    dialogs.setParent(&window);
    // The window is already the dialogs' parent here, and syncAll() copies the loaded values
    // before anything is visible.
    runtime.load();
    window.syncAll();
    window.show();
    return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    bool headless = false;
    bool json = false;
    // Unknown arguments pass this loop, because QApplication takes options of its own; the
    // headless branch checks them strictly.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("%s\n", brenlow::versionLine().c_str());
            return 0;
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        }
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        }
    }
    if (json && !headless) {
        std::fprintf(stderr, "brenlow: --json goes with --headless\n%s", kUsage);
        return 2;
    }
    if (headless) {
        // No toolkit options here, so anything else is a mistake.
        for (int i = 1; i < argc; ++i) {
            if (std::strcmp(argv[i], "--headless") != 0 && std::strcmp(argv[i], "--json") != 0) {
                std::fprintf(stderr, "brenlow: unknown option %s\n%s", argv[i], kUsage);
                return 2;
            }
        }
        return brenlow::runHeadless(argc, argv, json);
    }
    return runWindow(argc, argv);
}
