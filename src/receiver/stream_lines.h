#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace brenlow {

// Cuts a byte stream (a TCP connection, a serial line) into lines and hands each on as the
// datagram a UDP sender would have made of it: the line and CR LF, so the intake and all
// after it treat it as one. Lines end at LF; a CR right before the LF is dropped. A line
// longer than kMaxStreamLineBytes is no sentence: it is discarded up to its LF. Empty lines
// are skipped, as no sender sends an empty sentence.
inline constexpr std::size_t kMaxStreamLineBytes = 1024;

class StreamLineSplitter {
  public:
    using DatagramHandler = std::function<void(std::string_view datagram)>;

    explicit StreamLineSplitter(DatagramHandler onDatagram) : onDatagram_(std::move(onDatagram)) {}

    // Bytes as they were read; a line cut between two reads is completed by the next.
    void feed(std::string_view bytes);
    // A new connection or a reopened device: the partial line of the old one goes.
    void reset();

    // Lines thrown away for their length since the start.
    uint64_t overlongLines() const { return overlongLines_; }

  private:
    void append(std::string_view part);
    void endLine();

    DatagramHandler onDatagram_;
    std::string line_;
    bool discarding_ = false;
    uint64_t overlongLines_ = 0;
};

}  // namespace brenlow
