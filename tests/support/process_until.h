#pragma once

// Runs Qt's event loop in a test until a condition holds.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <functional>

namespace brenlow::testing {

// Runs the event loop until `done` holds or the time is up.
inline bool processUntil(const std::function<bool()>& done, int timeoutMs = 5000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

}  // namespace brenlow::testing
