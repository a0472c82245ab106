/*
 * Turns local times and numbers into text, some forms following the C locale in force and others
 * fixed for machines. The stamp functions first cut the time into calendar fields with split and
 * then append zero-padded pieces to one string. traceStamp and paneDateTime take only separators
 * and month names from the locale and keep the day first, while isoDateTime ignores it. The zone
 * offset is worked out through mktime and remembered per thread.
 */
#include "platform/locale_format.h"

#include <langinfo.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string_view>

namespace brenlow {
namespace {

struct Parts {
    int year, month, day, hour, minute, second, millisecond;
};

// Flooring to days keeps the remainder from 0 to just under 24 hours, also before 1970; LocalTime
// counts milliseconds, so the subseconds are 0 to 999.
Parts split(LocalTime t) {
    using namespace std::chrono;
    const auto days = floor<std::chrono::days>(t);
    const year_month_day ymd{days};
    const hh_mm_ss hms{t - days};
    return {static_cast<int>(ymd.year()),
            static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day())),
            static_cast<int>(hms.hours().count()),
            static_cast<int>(hms.minutes().count()),
            static_cast<int>(hms.seconds().count()),
            static_cast<int>(hms.subseconds().count())};
}

// The first character of a strftime pattern that is not part of a conversion.
char separatorIn(const char* pattern, char fallback) {
    if (pattern == nullptr) {
        return fallback;
    }
    // For "%d.%m.%Y" the loop steps over %d and returns the dot. Spaces are passed over, and a
    // pattern with nothing but conversions gives the fallback.
    for (const char* p = pattern; *p != '\0'; ++p) {
        if (*p == '%') {
            if (p[1] == '\0') {
                break;
            }
            ++p;
            // Modifiers such as %Ey or %Od take one more character.
            if ((*p == 'E' || *p == 'O') && p[1] != '\0') {
                ++p;
            }
            continue;
        }
        if (*p != ' ') {
            return *p;
        }
    }
    return fallback;
}

// Writes the last two digits of a non-negative value, so 7 gives "07" and 123 would give "23".
void append2(std::string& out, int v) {
    out += static_cast<char>('0' + (v / 10) % 10);
    out += static_cast<char>('0' + v % 10);
}

void appendYear(std::string& out, int year) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d", year);
    out += buf;
}

// "hh:nn:ss" with the given separator.
void appendTime(std::string& out, const Parts& p, char separator) {
    append2(out, p.hour);
    out += separator;
    append2(out, p.minute);
    out += separator;
    append2(out, p.second);
}

void appendMilliseconds(std::string& out, const Parts& p) {
    out += '.';
    out += static_cast<char>('0' + p.millisecond / 100);
    out += static_cast<char>('0' + (p.millisecond / 10) % 10);
    out += static_cast<char>('0' + p.millisecond % 10);
}

}  // namespace

char dateSeparator() {
    return separatorIn(nl_langinfo(D_FMT), '/');
}
char timeSeparator() {
    return separatorIn(nl_langinfo(T_FMT), ':');
}

std::string traceStamp(LocalTime t) {
    const Parts p = split(t);
    const char ds = dateSeparator();
    const char ts = timeSeparator();
    std::string out;
    out.reserve(24);
    append2(out, p.day);
    out += ds;
    append2(out, p.month);
    out += ds;
    appendYear(out, p.year);
    out += ' ';
    appendTime(out, p, ts);
    appendMilliseconds(out, p);
    return out;
}

std::string isoDateTime(LocalTime t) {
    const Parts p = split(t);
    std::string out;
    out.reserve(24);
    appendYear(out, p.year);
    out += '-';
    append2(out, p.month);
    out += '-';
    append2(out, p.day);
    out += 'T';
    appendTime(out, p, ':');
    appendMilliseconds(out, p);
    return out;
}

// The offset is positive east of Greenwich, and it is what must be subtracted from local time to
// get UTC.
int64_t utcOffsetSeconds(LocalTime t) {
    const int64_t local = std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
    // The zone's offset changes twice a year at most: one look-up an hour (and when TZ is
    // set anew).
    static thread_local int64_t cachedHour = INT64_MIN;
    static thread_local int64_t cachedOffset = 0;
    static thread_local std::string cachedZone;
    // Plain division rounds towards zero, which would put the hours on both sides of 1970 into
    // one; here -1 gives hour -1 and 0 gives hour 0.
    const int64_t hour = local >= 0 ? local / 3600 : (local - 3599) / 3600;
    const char* zone = std::getenv("TZ");
    const std::string_view zoneName = zone != nullptr ? zone : "";
    if (hour != cachedHour || zoneName != cachedZone) {
        cachedHour = hour;
        cachedZone = zoneName;
        const auto asUtc = static_cast<std::time_t>(local);
        std::tm fields{};
        // gmtime_r serves only to break the local count into calendar fields without shifting it.
        // mktime then reads those fields as local time and returns the real UTC count. At two
        // hours east, local 12:00 comes back as 10:00, and the difference is 7200.
        gmtime_r(&asUtc, &fields);
        // A negative value lets mktime decide whether daylight saving applies; 0 would claim
        // standard time and put summer offsets out.
        fields.tm_isdst = -1;
        const std::time_t utc = std::mktime(&fields);
        cachedOffset = utc == static_cast<std::time_t>(-1) ? 0 : local - utc;
    }
    return cachedOffset;
}

void appendUtcOffset(std::string& out, int64_t offsetSeconds) {
    // Capped at 23:59 so that the hours fit two digits; odd seconds are dropped. An offset of
    // -12600 is 210 minutes and gives "-03:30".
    const int64_t minutes = std::min<int64_t>(std::abs(offsetSeconds) / 60, 1439);
    out += offsetSeconds < 0 ? '-' : '+';
    append2(out, static_cast<int>(minutes / 60));
    out += ':';
    append2(out, static_cast<int>(minutes % 60));
}

std::string isoDateTimeOffset(LocalTime t) {
    std::string out = isoDateTime(t);
    appendUtcOffset(out, utcOffsetSeconds(t));
    return out;
}

std::string paneDateTime(LocalTime t) {
    const Parts p = split(t);
    const char ds = dateSeparator();
    const char ts = timeSeparator();
    std::string out;
    out.reserve(24);
    append2(out, p.day);
    out += ds;
    // The month items follow one another from ABMON_1, so March, month 3, is ABMON_1 + 2.
    const char* mon = nl_langinfo(static_cast<nl_item>(ABMON_1 + (p.month - 1)));
    out += mon != nullptr ? mon : "";
    out += ds;
    appendYear(out, p.year);
    out += ' ';
    appendTime(out, p, ts);
    return out;
}

std::string generalDateTime(LocalTime t) {
    const Parts p = split(t);
    std::tm tm{};
    tm.tm_year = p.year - 1900;
    tm.tm_mon = p.month - 1;
    tm.tm_mday = p.day;
    tm.tm_hour = p.hour;
    tm.tm_min = p.minute;
    tm.tm_sec = p.second;
    tm.tm_isdst = -1;
    char buf[128];
    // strftime returns 0 when the text does not fit the buffer, and the result is then an empty
    // string.
    const size_t n = std::strftime(buf, sizeof buf, "%x %X", &tm);
    return std::string(buf, n);
}

std::string generalNumber(double value, int significantDigits) {
    char buf[64];
    // %G drops trailing zeros and changes to an exponent for large or tiny values: with 6 digits,
    // 0.5 stays "0.5" and 1234567 becomes "1.23457E+06".
    const int n = std::snprintf(buf, sizeof buf, "%.*G", significantDigits, value);
    return std::string(buf, n > 0 ? static_cast<size_t>(n) : 0);
}

}  // namespace brenlow
