#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/trace_writer.h"

namespace brenlow {

// Past this size Trace.txt is set aside as Trace.old.txt and a new one begun, so tracing left
// on at a busy station cannot fill the disk.
inline constexpr std::uint64_t kTraceRotationBytes = std::uint64_t{1} << 30;

// The diagnostic writer: "Trace.txt" in the data folder, one stamped line per call,
// written only while tracing is on. The file is opened, appended to and closed for every
// line, and no failure ever reaches a caller.
class TraceLog final : public TraceWriter {
  public:
    TraceLog(const Clock& clock, FileSystem& fs) : clock_(clock), fs_(fs) {}

    void setDataFolder(std::string folder);
    const std::string& dataFolder() const { return dataFolder_; }
    std::string tracePath() const { return dataFolder_ + "/Trace.txt"; }
    std::string oldTracePath() const { return dataFolder_ + "/Trace.old.txt"; }

    // The text a new file begins with when the old one is set aside (the window's caption,
    // as when tracing is switched on).
    void setFirstLine(std::string text) { firstLine_ = std::move(text); }
    void setRotationBytes(std::uint64_t bytes) { rotationBytes_ = bytes; }

    // The window keeps this in step with its "Write tracefile" check box; tools without a
    // window switch it directly.
    void setEnabled(bool on) { enabled_ = on; }
    bool enabled() const override { return enabled_; }

    void WriteTrace(std::string_view text) override;

  private:
    // Writes one stamped line; the file's size afterwards when it went in and is known.
    std::optional<std::uint64_t> append(std::string_view text);

    const Clock& clock_;
    FileSystem& fs_;
    std::string dataFolder_;
    std::string firstLine_;
    std::uint64_t rotationBytes_ = kTraceRotationBytes;
    bool enabled_ = false;
};

}  // namespace brenlow
