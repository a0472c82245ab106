/*
 * Gathers bytes in line_ across reads until an LF completes a line, which endLine then hands to
 * onDatagram_ or counts as overlong.
 */
#include "receiver/stream_lines.h"

namespace brenlow {

void StreamLineSplitter::feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        if (lf == std::string_view::npos) {
            append(bytes);
            return;
        }
        append(bytes.substr(0, lf));
        endLine();
        bytes.remove_prefix(lf + 1);
    }
}

void StreamLineSplitter::reset() {
    line_.clear();
    discarding_ = false;
}

void StreamLineSplitter::append(std::string_view part) {
    if (discarding_) {
        return;
    }
    // One byte more than the limit may be the CR of the line end.
    if (line_.size() + part.size() > kMaxStreamLineBytes + 1) {
        line_.clear();
        discarding_ = true;
        return;
    }
    line_.append(part);
}

void StreamLineSplitter::endLine() {
    if (!line_.empty() && line_.back() == '\r') {
        line_.pop_back();
    }
    // A line of 1025 bytes with no CR gets through append and is caught here; 1024 bytes and a CR
    // are within the limit once the CR is gone.
    if (discarding_ || line_.size() > kMaxStreamLineBytes) {
        ++overlongLines_;
    } else if (!line_.empty()) {
        line_.append("\r\n");
        onDatagram_(line_);
    }
    reset();
}

}  // namespace brenlow
