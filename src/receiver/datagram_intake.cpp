#include "receiver/datagram_intake.h"

#include "receiver/sentence_handler.h"

namespace brenlow {
namespace {

// The datagram's line end: CR LF, and one NUL when the sender added it. Whatever stands in
// those places goes, line end or not; a datagram shorter than that leaves nothing.
std::string_view withoutLineEnd(std::string_view s) {
    const std::size_t drop = (!s.empty() && s.back() == '\0') ? 3 : 2;
    s.remove_suffix(drop < s.size() ? drop : s.size());
    return s;
}

}  // namespace

std::string_view rawPaneLine(std::string_view datagram) {
    return withoutLineEnd(datagram);
}

int16_t takeDatagram(std::string_view datagram, TraceWriter& trace, std::string& currentPayload,
                     std::string& currentChannel) {
    std::string_view s = datagram;
    if (!s.empty() && s.back() == '"') {
        s.remove_suffix(1);
    }
    if (s.find("!AIVDM,1,1") == std::string_view::npos) {
        // The line end is still there, so the closing parenthesis starts a line in the file.
        trace.write("** Not AIVDM unfragmented (", s, ")");
        return kNotSinglePartAivdm;
    }
    s = withoutLineEnd(s.substr(s.find("!AIVDM")));
    trace.WriteTrace(s);

    const int16_t code = HANDLE_MESSAGE(s, currentPayload, currentChannel, trace);
    if (code != kSentenceComplete && code != kSentenceFirstPart && trace.enabled()) {
        trace.write("** Error ", std::to_string(code), " in HANDLE_MESSAGE (", s, ")");
    }
    return code;
}

}  // namespace brenlow
