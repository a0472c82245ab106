#pragma once

#include <QString>
#include <functional>

namespace brenlow {

class FormRuntime;

// Shows every alert the runtime raises (a DX at the alert distance, the day's best, an
// opening) through `show` as a title and a body: a desktop notification where a service
// answers. Until the runtime goes.
void showAlerts(FormRuntime& runtime,
                std::function<void(const QString& title, const QString& body)> show);

}  // namespace brenlow
