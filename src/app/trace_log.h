#pragma once

#include <string>
#include <string_view>

#include "app/controls.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/trace_writer.h"

namespace brenlow {

// The diagnostic writer: "Trace.txt" in the data folder, one stamped line per call,
// written only while tracing is on. The file is opened, appended to and closed for every
// line, and no failure ever reaches a caller.
class TraceLog final : public TraceWriter {
  public:
    TraceLog(const Clock& clock, FileSystem& fs) : clock_(clock), fs_(fs) {}

    void setDataFolder(std::string folder);
    const std::string& dataFolder() const { return dataFolder_; }
    std::string tracePath() const { return dataFolder_ + "/Trace.txt"; }

    // Tracing follows the "Write tracefile" check box once bound to it; tools without a
    // window switch it directly.
    void bindSwitch(const CheckBox& box) { switch_ = &box; }
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const override { return switch_ != nullptr ? switch_->checked() : enabled_; }

    void WriteTrace(std::string_view text) override;

  private:
    const Clock& clock_;
    FileSystem& fs_;
    std::string dataFolder_;
    const CheckBox* switch_ = nullptr;
    bool enabled_ = false;
};

}  // namespace brenlow
