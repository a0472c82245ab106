#pragma once

#include "log_tool/log_tool.h"

namespace brenlow {

// `plot`, where brenlow-log is built with the map library.
extern const LogCommand kPlotCommand;

}  // namespace brenlow
