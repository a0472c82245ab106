#pragma once

#include "app/form1.h"
#include "platform/clock.h"
#include "support/fakes.h"

namespace brenlow {

// A Form1 on fakes: a clock the test moves, an in-memory file system, recording sockets and
// dialogs.
struct FormWithFakes {
    ManualClock clock{makeLocalTime(2024, 12, 14, 9, 0, 0)};
    FakeFileSystem fs;
    FakeReceiveSocket winsock1;
    FakeSpotSocket winsock2;
    FakeDialogs dialogs;
    FakeShell shell;
    Form1 form{{clock, fs, winsock1, winsock2, dialogs, shell, [](int) {}, "/home"}};
};

}  // namespace brenlow
