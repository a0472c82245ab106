#pragma once

#include <streambuf>

namespace brenlow {

// An output buffer over a file descriptor, with a buffer large enough that a tool writing a
// million lines makes few system calls and never flushes per line.
class FdOutputBuffer final : public std::streambuf {
  public:
    explicit FdOutputBuffer(int fd);
    ~FdOutputBuffer() override;
    FdOutputBuffer(const FdOutputBuffer&) = delete;
    FdOutputBuffer& operator=(const FdOutputBuffer&) = delete;

  protected:
    int_type overflow(int_type c) override;
    int sync() override;

  private:
    static constexpr std::size_t kSize = 1 << 16;
    int fd_;
    char buffer_[kSize];

    bool drain();
};

}  // namespace brenlow
