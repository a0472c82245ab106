#pragma once

namespace brenlow {

// The program with its window, until the window closes or a stop signal arrives. Returns the
// exit status; 2 with a message when no display can be opened.
int runWindow(int argc, char** argv);

}  // namespace brenlow
