#pragma once

#include <string>
#include <string_view>

namespace brenlow {

// The diagnostic trace as the stages of a datagram's road see it: a line is written only
// while tracing is on, and no failure to write ever reaches a caller.
class TraceWriter {
  public:
    virtual bool enabled() const = 0;
    virtual void WriteTrace(std::string_view text) = 0;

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

  protected:
    ~TraceWriter() = default;
};

}  // namespace brenlow
