#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace brenlow {

// The log keeps the program's local times as text that sorts as time does:
// "YYYY-MM-DD HH:MM:SS", hours as "YYYY-MM-DD HH:00:00" and dates as "YYYY-MM-DD".
std::string logTimeText(LocalTime t);
std::string logHourText(std::chrono::local_time<std::chrono::hours> hour);
std::string logDateText(std::chrono::local_days day);

// "YYYY-MM-DD" as a real date, or nothing.
std::optional<std::chrono::local_days> parseLogDate(std::string_view text);
// "YYYY-MM-DD HH:MM:SS" (hours 0-23, minutes and seconds 0-59) as a time, or nothing.
std::optional<LocalTime> parseLogTime(std::string_view text);

}  // namespace brenlow
