#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <streambuf>
#include <string>
#include <string_view>

namespace brenlow {

// Lines on their way to a reader that may stop reading: they wait in a buffer of bounded
// size and are handed to the writer when the owner asks, so printing never waits for the
// reader. When the buffer is full, lines are dropped whole and counted; once the reader has
// taken half of it, the line "DROPPED\t<count> events not printed" goes before the next ones.
// After the writer fails, everything is discarded.
class BoundedOutput final : public std::streambuf {
  public:
    // Writes a prefix of `bytes` and returns its length, or returns -errno; -EAGAIN (or 0)
    // when nothing can be written now.
    using Writer = std::function<long(std::string_view bytes)>;

    static constexpr std::size_t kDefaultCapacity = std::size_t{4} << 20;

    explicit BoundedOutput(Writer writer, std::size_t capacity = kDefaultCapacity);

    enum class State { kDrained, kWaiting, kFailed };
    // Writes what the writer takes now.
    State writeOut();

    // Called when complete lines wait where there were none, so the owner can arrange a
    // writeOut.
    std::function<void()> onPending;
    // The line, with its line end, that tells how many lines were dropped; without it, the
    // tagged DROPPED line.
    std::function<std::string(uint64_t count)> droppedLine;

    bool failed() const { return errorNumber_ != 0; }
    // The failed write's errno.
    int errorNumber() const { return errorNumber_; }
    std::size_t waitingBytes() const { return lineStart_ - head_; }
    uint64_t droppedLines() const { return dropped_; }

  protected:
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int_type overflow(int_type c) override;

  private:
    void endOfLine();
    void noteDropped();
    void discardWritten();

    Writer writer_;
    std::size_t capacity_;
    // [head_, lineStart_) waits for the writer; [lineStart_, end) is the line being put.
    std::string data_;
    std::size_t head_ = 0;
    std::size_t lineStart_ = 0;
    uint64_t dropped_ = 0;
    int errorNumber_ = 0;
};

}  // namespace brenlow
