#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/trace_writer.h"

namespace brenlow {

// Result of takeDatagram when the datagram holds no single-part "!AIVDM" sentence.
inline constexpr int16_t kNotSinglePartAivdm = -1;

// The line the raw pane shows for a datagram: the datagram without its line end (CR LF, and
// a NUL when the sender added one). A datagram is never split into lines.
std::string_view rawPaneLine(std::string_view datagram);

// The intake of one datagram: keeps it only when it holds a single-part "!AIVDM" sentence,
// cuts it to that sentence and hands it to HANDLE_MESSAGE. Returns HANDLE_MESSAGE's code (0: a
// message is ready in currentPayload/currentChannel), or kNotSinglePartAivdm.
int16_t takeDatagram(std::string_view datagram, TraceWriter& trace, std::string& currentPayload,
                     std::string& currentChannel);

}  // namespace brenlow
