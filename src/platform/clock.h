#pragma once

#include <chrono>
#include <cstdint>

namespace brenlow {

// Every time of the program is a local date-time of the system clock, to the millisecond.
using LocalTime = std::chrono::local_time<std::chrono::milliseconds>;

class Clock {
  public:
    virtual ~Clock() = default;
    virtual LocalTime now() const = 0;
};

// The machine's local time, as the user's time zone gives it.
class SystemClock final : public Clock {
  public:
    LocalTime now() const override;
};

// A clock that only moves when told: tests and the replay tool.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(LocalTime start = {}) : now_(start) {}
    LocalTime now() const override { return now_; }
    void set(LocalTime t) { now_ = t; }
    void advance(std::chrono::milliseconds d) { now_ += d; }

  private:
    LocalTime now_;
};

// Minute boundaries between two times: both cut to the whole minute, then subtracted.
// 10:00:59 -> 10:01:00 is 1; negative when `later` lies before `earlier`. In 64 bits, so
// that stamps thousands of years apart cannot wrap into a short lapse.
int64_t minuteCount(LocalTime earlier, LocalTime later);

// Builds a local time from its parts; handy for tests and the replay tool's stamps.
LocalTime makeLocalTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                        int millisecond = 0);

}  // namespace brenlow
