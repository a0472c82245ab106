#include "gui/window_program.h"

#include <QApplication>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#ifdef BRENLOW_WITH_DBUS
#include "gui/desktop_notifier.h"
#endif
#include "gui/alert_display.h"
#include "gui/history_pane.h"
#include "gui/main_window.h"
#include "gui/qt_dialogs.h"
#include "runtime/form_runtime.h"
#include "station_log/station_log.h"

namespace brenlow {
namespace {

// While the window's platform is being opened, Qt's fatal error (no platform could be
// opened) becomes kNoDisplayMessage and status 2 instead of an abort.
QtMessageHandler qtHandler = nullptr;
void onQtMessageWhileOpening(QtMsgType type, const QMessageLogContext& context,
                             const QString& text) {
    if (type == QtFatalMsg) {
        std::fputs(kNoDisplayMessage, stderr);
        std::_Exit(2);
    }
    if (qtHandler != nullptr) {
        qtHandler(type, context, text);
    }
}

}  // namespace

int runWindow(int argc, char** argv) {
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
    dialogs.setModalHook([&runtime](bool open) { runtime.setDeliveryPaused(open); });

    MainWindow window(runtime.form());
    window.setStatusSource([&runtime] { return runtime.status(); });

    // Alerts: a desktop notification, or the tray icon's message where no service answers.
    std::unique_ptr<QSystemTrayIcon> tray;
    const auto trayMessage = [&tray, &window](const QString& title, const QString& body) {
        if (!QSystemTrayIcon::isSystemTrayAvailable()) {
            return;
        }
        if (!tray) {
            tray = std::make_unique<QSystemTrayIcon>(
                window.style()->standardIcon(QStyle::SP_MessageBoxInformation));
            tray->show();
        }
        tray->showMessage(title, body);
    };
#ifdef BRENLOW_WITH_DBUS
    DesktopNotifier notifier(QDBusConnection::sessionBus(), trayMessage);
    const auto showAlert = [&notifier](const QString& t, const QString& b) {
        notifier.notify(t, b);
    };
#else
    const auto showAlert = trayMessage;
#endif
    showAlerts(runtime, showAlert);
    dialogs.setParent(&window);
    runtime.load();
    // The openings are the station's to tell, not the form's.
    window.hearStation(runtime.station());
    if (const StationLogRecorder* log = runtime.stationLog(); log != nullptr && log->on()) {
        const std::string path = runtime.form().dataFolder + "/" + std::string(kStationLogFileName);
        window.historyPane().setLogPath(path);
    }
    // The window serves the web page only when config.ini's HttpListen asks for it.
    runtime.serveWebPage(std::nullopt, false);
    window.syncAll();
    window.restoreWindowState();
    window.show();
    const int status = app.exec();
    runtime.alertRaised = nullptr;
    window.saveWindowState();
    return status;
}

}  // namespace brenlow
