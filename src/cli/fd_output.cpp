/*
 * Collects stream output in one fixed array and passes it to write() when the array is full, on a
 * flush and at destruction. All three ways go through drain(), which leaves the array empty
 * whether or not the writing succeeded.
 */
#include "cli/fd_output.h"

#include <unistd.h>

#include <cerrno>

namespace brenlow {

FdOutputBuffer::FdOutputBuffer(int fd) : fd_(fd) {
    setp(buffer_, buffer_ + kSize);
}

FdOutputBuffer::~FdOutputBuffer() {
    drain();
}

bool FdOutputBuffer::drain() {
    const char* p = pbase();
    while (p < pptr()) {
        const ssize_t n = ::write(fd_, p, static_cast<std::size_t>(pptr() - p));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // What could not be written is dropped here, so a later drain does not try it again.
            setp(buffer_, buffer_ + kSize);
            return false;
        }
        p += n;
    }
    setp(buffer_, buffer_ + kSize);
    return true;
}

FdOutputBuffer::int_type FdOutputBuffer::overflow(int_type c) {
    if (!drain()) {
        return traits_type::eof();
    }
    // With eof there is no character to store, and not_eof() still returns a success value.
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

int FdOutputBuffer::sync() {
    return drain() ? 0 : -1;
}

}  // namespace brenlow
