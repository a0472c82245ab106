/*
 * Hands each alert the runtime raises to `show` as a Qt title and body; the handler is assigned,
 * so a later call replaces an earlier one.
 */
#include "gui/alert_display.h"

#include <string>
#include <utility>

#include "runtime/form_runtime.h"

namespace brenlow {

void showAlerts(FormRuntime& runtime,
                std::function<void(const QString& title, const QString& body)> show) {
    runtime.alertRaised = [show = std::move(show)](const AlertFacts& facts) {
        const std::string title = alertTitle(facts);
        const std::string body = alertBody(facts);
        show(QString::fromStdString(title), QString::fromStdString(body));
    };
}

}  // namespace brenlow
