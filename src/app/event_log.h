#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/controls.h"
#include "platform/sockets.h"

namespace brenlow {

class Form1;

// Prints what the window would show as event lines, one a line: a tag, a TAB and the text.
//   RAW    a line added to TBLog (only when asked for)
//   DX     a line of TBDX once complete, with its mark, without the leading CR LF
//   SPOTS  a line added to TBSpots
//   BEST   the caption of LBestDX, each time it is set
//   COUNT  the caption of LNumSpots, each time it changes
// (SPOT lines, the datagrams handed to the spot socket, come from SpotEventSocket.)
// Attach it after start-up: the captions set before are not printed. A DX line is held until
// its datagram has been handled, so it follows that message's BEST, COUNT, SPOT and SPOTS
// lines; the log hears of that from Form1 itself, so datagrams may reach Form1 any way.
class EventLog {
  public:
    EventLog(Form1& form, std::ostream& out, bool raw);
    ~EventLog();
    EventLog(const EventLog&) = delete;
    EventLog& operator=(const EventLog&) = delete;

    // Prints the held DX line, if any.
    void endOfDatagram();

  private:
    Form1& form_;
    std::ostream& out_;
    std::string pendingDx_;
    bool hasPendingDx_ = false;
    std::string lastCount_;

    // The slots the log took over, handed on to and given back at the end.
    std::function<void(std::string_view)> prevLogAppended_, prevDxAppended_, prevSpotsAppended_;
    std::function<void()> prevBestChanged_, prevCountChanged_, prevDataArrivalDone_;

    void print(std::string_view tag, std::string_view text);
};

// Wraps the spot socket and prints a SPOT line for every datagram handed to it, whether or
// not the inner socket then sends it.
class SpotEventSocket final : public SpotSocket {
  public:
    SpotEventSocket(SpotSocket& inner, std::ostream& out) : inner_(inner), out_(out) {}

    void setRemoteHost(const std::string& host) override { inner_.setRemoteHost(host); }
    std::optional<SocketError> Bind() override { return inner_.Bind(); }
    std::optional<SocketError> Close() override { return inner_.Close(); }
    std::optional<SocketError> SendData(std::string_view text) override;

  private:
    SpotSocket& inner_;
    std::ostream& out_;
};

}  // namespace brenlow
