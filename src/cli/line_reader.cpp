/*
 * Cuts the bytes of a descriptor into lines without copying a line that lies whole inside one
 * block. next() searches the unread range from begin_ to end_; when that holds no line end, the
 * rest moves to carry_ and refill() overwrites the block. Both paths end in finish(), which tells
 * a line from one that is too long. The view handed out points into block_ or carry_, so a carry_
 * in use is cleared only when the following call starts.
 */
#include "cli/line_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace brenlow {

LineReader::LineReader(int fd, std::size_t blockSize)
    : fd_(fd),
      blockSize_(blockSize),
      capacity_(std::min(blockSize, kFirstBlock)),
      block_(std::make_unique_for_overwrite<char[]>(capacity_)) {}

LineReader::Result LineReader::finish(const char* text, std::size_t length, bool hadNewline,
                                      std::string_view& line) {
    if (hadNewline && length > 0 && text[length - 1] == '\r') {
        --length;
    }
    // The length is tested after the "\r" is gone, so exactly kMaxLineLength bytes followed by
    // "\r\n" still make a line.
    if (tooLong_ || length > kMaxLineLength) {
        tooLong_ = false;
        return Result::kTooLong;
    }
    line = std::string_view(text, length);
    return Result::kLine;
}

bool LineReader::refill() {
    if (beforeRead_) {
        beforeRead_();
    }
    // Whatever was left of the block is in carry_ by now, so it can be replaced.
    if (end_ == capacity_ && capacity_ < blockSize_) {
        capacity_ = std::min(2 * capacity_, blockSize_);
        block_ = std::make_unique_for_overwrite<char[]>(capacity_);
    }
    for (;;) {
        const ssize_t n = ::read(fd_, block_.get(), capacity_);
        if (n > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            return true;
        }
        if (n == 0) {
            // End of input counts as success: next() goes round once more with an empty range and
            // delivers what carry_ holds.
            atEnd_ = true;
            return true;
        }
        if (errno != EINTR) {
            errorNumber_ = errno;
            return false;
        }
    }
}

LineReader::Result LineReader::next(std::string_view& line) {
    if (carryInUse_) {
        carry_.clear();
        carryInUse_ = false;
    }
    for (;;) {
        const char* start = block_.get() + begin_;
        const std::size_t available = end_ - begin_;
        const void* newline = std::memchr(start, '\n', available);
        if (newline != nullptr) {
            const auto length = static_cast<std::size_t>(static_cast<const char*>(newline) - start);
            begin_ += length + 1;
            if (carry_.empty() && !tooLong_) {
                return finish(start, length, true, line);
            }
            // The pieces are joined before finish() looks for "\r", so one that was the last byte
            // of the previous block is still removed.
            if (!tooLong_) {
                carry_.append(start, length);
            }
            carryInUse_ = true;
            return finish(carry_.data(), carry_.size(), true, line);
        }
        // No line end in what is left of the block: keep it and read on.
        if (!tooLong_) {
            carry_.append(start, available);
            if (carry_.size() > kMaxLineLength + 1) {  // + 1: room for a "\r" before "\n"
                // From here on the line's bytes are skipped up to its "\n", and finish() resets
                // the flag when it reports the line.
                tooLong_ = true;
                carry_.clear();
                carry_.shrink_to_fit();
            }
        }
        begin_ = end_;
        if (atEnd_) {
            if (carry_.empty() && !tooLong_) {
                return Result::kEnd;
            }
            carryInUse_ = true;
            return finish(carry_.data(), carry_.size(), false, line);
        }
        if (!refill()) {
            return Result::kError;
        }
    }
}

}  // namespace brenlow
