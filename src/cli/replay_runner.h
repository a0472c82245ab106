#pragma once

#include <ostream>

#include "cli/replay_options.h"

namespace brenlow {

// Runs the window's receiving and evaluation code over recorded lines on a simulated clock
// and prints the event lines to `out`. Returns the exit status: 0 when all input was read,
// 2 when the settings fail the start-of-monitoring checks or a file cannot be read.
int runReplay(const ReplayOptions& options, std::ostream& out, std::ostream& err);

}  // namespace brenlow
