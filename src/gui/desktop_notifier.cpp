/*
 * Sends an alert as an asynchronous D-Bus call; if the bus is not connected or the call ends in an
 * error, the fallback gets the same title and body.
 */
#include "gui/desktop_notifier.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace brenlow {

void DesktopNotifier::notify(const QString& title, const QString& body) {
    if (!bus_.isConnected()) {
        if (fallback_) {
            fallback_(title, body);
        }
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    call << QStringLiteral("Brenlow") << 0u << QStringLiteral("brenlow") << title << body
         << QStringList() << QVariantMap() << -1;
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call));
    // The lambda holds copies of the fallback and both texts, since the reply may come after this
    // notifier is gone. The watcher is its own context and deletes itself once answered.
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [fallback = fallback_, title, body](QDBusPendingCallWatcher* w) {
                         if (w->isError() && fallback) {
                             fallback(title, body);
                         }
                         w->deleteLater();
                     });
}

}  // namespace brenlow
