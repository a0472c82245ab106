#pragma once

#include <QDBusConnection>
#include <QString>
#include <functional>

namespace brenlow {

// Shows an alert as a desktop notification (org.freedesktop.Notifications on the session
// bus). Where no notification service answers, `fallback` shows it instead (the window uses
// the tray icon's message). The call never waits for the bus.
class DesktopNotifier {
  public:
    using Fallback = std::function<void(const QString& title, const QString& body)>;
    DesktopNotifier(QDBusConnection bus, Fallback fallback)
        : bus_(std::move(bus)), fallback_(std::move(fallback)) {}

    void notify(const QString& title, const QString& body);

  private:
    QDBusConnection bus_;
    Fallback fallback_;
};

}  // namespace brenlow
