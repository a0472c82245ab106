/*
 * Converts the system clock to zone-less local date-times and does the minute arithmetic on them.
 * SystemClock::now splits the time with localtime_r and hands the parts to makeLocalTime.
 */
#include "platform/clock.h"

#include <ctime>

namespace brenlow {

LocalTime SystemClock::now() const {
    using namespace std::chrono;
    const auto sys = system_clock::now();
    const std::time_t secs = system_clock::to_time_t(sys);
    std::tm tm{};
    localtime_r(&secs, &tm);
    const auto ms = duration_cast<milliseconds>(sys.time_since_epoch()) % 1000;
    return makeLocalTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                         tm.tm_sec, static_cast<int>((ms.count() + 1000) % 1000));
}

int64_t minuteCount(LocalTime earlier, LocalTime later) {
    using namespace std::chrono;
    // floor rounds towards the past even before 1970, where a plain cast would round towards zero.
    const auto a = floor<minutes>(earlier);
    const auto b = floor<minutes>(later);
    return static_cast<int64_t>((b - a).count());
}

LocalTime makeLocalTime(int year, int month, int day, int hour, int minute, int second,
                        int millisecond) {
    using namespace std::chrono;
    // A day beyond the month's end rolls over: 31 February 2023 becomes 3 March. The time parts
    // are added as durations, so hour 24 is the next midnight.
    const local_days d{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                       std::chrono::day{static_cast<unsigned>(day)}};
    return LocalTime{d} + hours{hour} + minutes{minute} + seconds{second} +
           milliseconds{millisecond};
}

}  // namespace brenlow
