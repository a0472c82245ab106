#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace brenlow {

// Reads text lines from a file descriptor in large blocks. A line ends at "\n"; one "\r"
// right before it goes too. A last line without "\n" still counts.
class LineReader {
  public:
    // Longer lines are not kept in memory; they are reported as kTooLong and skipped.
    static constexpr std::size_t kMaxLineLength = std::size_t{1} << 20;

    enum class Result { kLine, kTooLong, kEnd, kError };

    explicit LineReader(int fd, std::size_t blockSize = std::size_t{1} << 20);

    // Called before every read from the descriptor, which may wait for more input: the
    // moment to pass on what has been made of the input so far.
    void onRead(std::function<void()> hook) { beforeRead_ = std::move(hook); }

    // On kLine, `line` is valid until the next call. On kError, errorNumber() says why.
    Result next(std::string_view& line);
    int errorNumber() const { return errorNumber_; }

  private:
    // Finishes a line of `length` bytes at `text`; its "\n" is already gone.
    Result finish(const char* text, std::size_t length, bool hadNewline, std::string_view& line);
    bool refill();

    int fd_;
    std::function<void()> beforeRead_;
    // The block starts small and doubles while reads fill it, so a short input never pays
    // for a whole block; it is left uninitialised, as only what read() filled is looked at.
    static constexpr std::size_t kFirstBlock = std::size_t{1} << 16;
    std::size_t blockSize_;  // the most one read asks for
    std::size_t capacity_;
    std::unique_ptr<char[]> block_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::string carry_;  // the start of a line that spans blocks
    bool carryInUse_ = false;
    bool tooLong_ = false;  // inside a line beyond kMaxLineLength
    bool atEnd_ = false;
    int errorNumber_ = 0;
};

}  // namespace brenlow
