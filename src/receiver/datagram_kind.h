#pragma once

#include <string_view>

namespace brenlow {

// What an hour's history keeps of a datagram: the channel of the AIS sentence it holds, and
// the message type where its first fragment is in it; 0 and -1 for anything else.
struct DatagramKind {
    char channel = 0;
    int type = -1;
};

// The kind of a datagram's line (without its line end), read once as the station receives it.
DatagramKind datagramKind(std::string_view line);

}  // namespace brenlow
