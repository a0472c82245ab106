#pragma once

#include <string>
#include <string_view>

namespace brenlow {

// Text that goes into one printed line (an event line, a message that echoes input) with
// every control byte but TAB, and DEL, written as \xHH (two upper-case hex digits), so a
// datagram can neither start a line of its own nor drive the terminal. All other bytes stay.
// Returns `text` itself when nothing needs escaping; otherwise the escaped form, kept in
// `scratch`.
std::string_view escapeControlBytes(std::string_view text, std::string& scratch);

}  // namespace brenlow
