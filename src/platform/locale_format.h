#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"

namespace brenlow {

// Dates and numbers as the user's locale writes them (the process locale, as set by
// setlocale at start). Each format lives here and nowhere else.

// "dd/MM/yyyy hh:nn:ss.mmm": the trace line stamp.
std::string traceStamp(LocalTime t);

// "dd/MMM/yyyy hh:nn:ss": the DX, spots and best-DX texts; MMM is the abbreviated month name.
std::string paneDateTime(LocalTime t);

// "yyyy-MM-ddThh:nn:ss.mmm": the time of a JSON event, the same in every locale.
std::string isoDateTime(LocalTime t);

// The same with the local zone's UTC offset at that time: "yyyy-MM-ddThh:nn:ss.mmm+hh:mm"
// (ISO 8601), so a reader elsewhere knows the instant.
std::string isoDateTimeOffset(LocalTime t);
// The local zone's offset from UTC at the local time `t`, in seconds (east positive); 0 when
// the system cannot tell.
int64_t utcOffsetSeconds(LocalTime t);
// "+hh:mm" or "-hh:mm".
void appendUtcOffset(std::string& out, int64_t offsetSeconds);

// The system's general date-time form: short date, a blank, long time ("%x %X").
std::string generalDateTime(LocalTime t);

// A number in general form with at most `significantDigits` digits and the locale's decimal
// separator: 15 for double-precision values, 7 for single precision.
std::string generalNumber(double value, int significantDigits);

// The locale's date and time separators, as its date and time formats use them.
char dateSeparator();
char timeSeparator();

}  // namespace brenlow
