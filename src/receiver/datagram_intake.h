#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/controls.h"
#include "platform/trace_log.h"

namespace brenlow {

// Result of takeDatagram when the datagram holds no single-part "!AIVDM" sentence.
inline constexpr int16_t kNotSinglePartAivdm = -1;

// The intake of one datagram: shows it in the raw pane, keeps it only when it holds a
// single-part "!AIVDM" sentence, cuts it to that sentence and hands it to HANDLE_MESSAGE.
// Returns HANDLE_MESSAGE's code (0: a message is ready in currentPayload/currentChannel), or
// kNotSinglePartAivdm. A datagram is never split into lines.
int16_t takeDatagram(std::string_view datagram, TextPane& TBLog, TraceLog& trace,
                     std::string& currentPayload, std::string& currentChannel);

}  // namespace brenlow
