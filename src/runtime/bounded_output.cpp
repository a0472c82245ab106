#include "runtime/bounded_output.h"

#include <cerrno>
#include <utility>

namespace brenlow {

BoundedOutput::BoundedOutput(Writer writer, std::size_t capacity)
    : writer_(std::move(writer)), capacity_(capacity) {}

std::streamsize BoundedOutput::xsputn(const char* s, std::streamsize n) {
    if (failed()) {
        return n;
    }
    std::string_view text(s, static_cast<std::size_t>(n));
    for (std::size_t end; (end = text.find('\n')) != std::string_view::npos;) {
        data_.append(text.substr(0, end + 1));
        endOfLine();
        text.remove_prefix(end + 1);
    }
    data_.append(text);
    return n;
}

BoundedOutput::int_type BoundedOutput::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
        return traits_type::not_eof(c);
    }
    const char byte = traits_type::to_char_type(c);
    xsputn(&byte, 1);
    return c;
}

void BoundedOutput::endOfLine() {
    const bool wasDrained = waitingBytes() == 0;
    const std::size_t length = data_.size() - lineStart_;
    // Once dropping, it goes on until the reader has taken half the buffer, so a slow reader
    // meets a DROPPED line now and then, not between every two events.
    if (dropped_ > 0 && waitingBytes() <= capacity_ / 2) {
        noteDropped();
    }
    if (dropped_ > 0 || waitingBytes() + length > capacity_) {
        data_.resize(lineStart_);
        ++dropped_;
        // A DROPPED line put in just now still has to reach the reader.
        if (wasDrained && waitingBytes() > 0 && onPending) {
            onPending();
        }
        return;
    }
    lineStart_ = data_.size();
    if (wasDrained && onPending) {
        onPending();
    }
}

void BoundedOutput::noteDropped() {
    const std::string line = droppedLine
                                 ? droppedLine(dropped_)
                                 : "DROPPED\t" + std::to_string(dropped_) + " events not printed\n";
    data_.insert(lineStart_, line);
    lineStart_ += line.size();
    dropped_ = 0;
}

void BoundedOutput::discardWritten() {
    data_.erase(0, head_);
    lineStart_ -= head_;
    head_ = 0;
}

BoundedOutput::State BoundedOutput::writeOut() {
    while (!failed()) {
        if (dropped_ > 0 && waitingBytes() <= capacity_ / 2) {
            noteDropped();
        }
        if (waitingBytes() == 0) {
            discardWritten();
            return State::kDrained;
        }
        const long n = writer_(std::string_view(data_).substr(head_, waitingBytes()));
        if (n > 0) {
            head_ += static_cast<std::size_t>(n);
        } else if (n == 0 || n == -EAGAIN || n == -EWOULDBLOCK) {
            // What the reader took is given back to the buffer now and then, not per write.
            if (head_ >= capacity_ / 2) {
                discardWritten();
            }
            return State::kWaiting;
        } else if (n != -EINTR) {
            errorNumber_ = static_cast<int>(-n);
            std::string().swap(data_);
            head_ = lineStart_ = 0;
            dropped_ = 0;
        }
    }
    return State::kFailed;
}

}  // namespace brenlow
