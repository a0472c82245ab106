#pragma once

#include "runtime/command_line.h"

namespace brenlow {

// The program without a window: start-up, monitoring whatever the settings say, the
// window's events as lines on standard output, until SIGINT, SIGTERM or SIGHUP. Returns the
// exit status: 0 after a signal, 2 when monitoring cannot start. The settings of `line` are
// entered once start-up has read config.ini.
int runHeadless(int argc, char** argv, const CommandLine& line);

}  // namespace brenlow
