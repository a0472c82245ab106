#pragma once

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/trace_log.h"
#include "support/fakes.h"

namespace brenlow {

// A trace log with tracing on, writing into a fake file system on a clock the test moves.
struct TraceCapture {
    ManualClock clock{makeLocalTime(2024, 12, 14, 12, 0, 50)};
    FakeFileSystem fs;
    TraceLog trace{clock, fs};

    TraceCapture();
    // The lines written since the last call, each without its stamp and line end.
    std::vector<std::string> take();

  private:
    std::size_t taken_ = 0;
};

}  // namespace brenlow
