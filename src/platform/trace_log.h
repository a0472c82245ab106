#pragma once

#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"

namespace brenlow {

// The diagnostic writer: "Trace.txt" in the data folder, one stamped line per call,
// written only while tracing is on. The file is opened, appended to and closed for every
// line, and no failure ever reaches a caller.
class TraceLog {
  public:
    TraceLog(const Clock& clock, FileSystem& fs) : clock_(clock), fs_(fs) {}

    void setDataFolder(std::string folder);
    const std::string& dataFolder() const { return dataFolder_; }
    std::string tracePath() const { return dataFolder_ + "/Trace.txt"; }

    // The window keeps this in step with its "Write tracefile" check box; tools without a
    // window switch it directly.
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const { return enabled_; }

    void WriteTrace(std::string_view text);

    // Joins the parts only when the line will be written, so a busy path costs nothing
    // while tracing is off.
    template <class... Parts>
    void write(const Parts&... parts) {
        if (!enabled()) {
            return;
        }
        std::string line;
        (line.append(std::string_view(parts)), ...);
        WriteTrace(line);
    }

  private:
    const Clock& clock_;
    FileSystem& fs_;
    std::string dataFolder_;
    bool enabled_ = false;
};

}  // namespace brenlow
