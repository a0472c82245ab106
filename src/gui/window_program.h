#pragma once

namespace brenlow {

inline constexpr const char* kNoDisplayMessage =
    "brenlow: no display found; brenlow --headless runs without one\n";

// The program with its window, until the window closes or a stop signal arrives. Returns the
// exit status; 2 with kNoDisplayMessage when no display can be opened.
int runWindow(int argc, char** argv);

}  // namespace brenlow
