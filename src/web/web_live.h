#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace brenlow {

// The WebSocket of the live events (RFC 6455), on the server's side: the page only listens,
// so a client may send nothing but control frames (ping, pong, close). A data frame, whole or
// begun, ends the connection at its first bytes, so nothing a client sends is ever buffered
// beyond one control frame.
class LiveInput {
  public:
    enum class Verdict {
        Open,     // go on
        Closed,   // the client closed: send the reply, then close
        Refused,  // a frame the page never sends: send the reply, then drop the connection
    };
    // The longest frame a client may send: a control frame's header, mask and 125 bytes.
    static constexpr std::size_t kMaxFrame = 14 + 125;

    // Takes the next bytes the client sent; frames to send back (a pong, the close) are
    // appended to `reply`. Once not Open, it stays so and takes nothing more.
    Verdict take(std::string_view bytes, std::string& reply);
    std::size_t buffered() const { return partial_.size(); }

  private:
    std::string partial_;
    Verdict verdict_ = Verdict::Open;
};

// A frame from the server: unmasked, whole, with `opcode` (1 text, 8 close, 10 pong).
void appendLiveFrame(std::string& out, int opcode, std::string_view payload);

// The Sec-WebSocket-Accept answer to a client's Sec-WebSocket-Key.
std::string liveAcceptKey(std::string_view key);

}  // namespace brenlow
