#pragma once

// How the station log's rows are coded, for its own files only: the writer, the queries and
// the schema share these, nothing outside src/station_log reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"
#include "station_log/sqlite_db.h"
#include "station_log/station_log.h"

namespace brenlow::log_rows {

// A period's bounds as SQL: an empty bound is open.
inline constexpr const char* kPeriod = "(?1 = '' OR %s >= ?1) AND (?2 = '' OR %s < ?2)";
std::string periodSql(const char* column);

inline constexpr const char* kReceptionSelect =
    "SELECT r.time, s.mmsi, s.name, r.type, r.repeat, r.channel, r.lat, r.lon, r.km, r.bearing,"
    " r.mark, r.spotted FROM receptions r LEFT JOIN ships s ON s.id = r.ship";

inline constexpr std::string_view kChannels[] = {"A", "B", "1", "2"};
inline constexpr std::string_view kMarks[] = {"", "(*)", "(T<15)", "(D>100)", "(D>200)", "(T>60)"};
inline constexpr int64_t kFirstHeardMark = 1;
int64_t channelCode(std::string_view channel);
// The mark's code, or -1 for a text kept as it is.
int64_t markCode(std::string_view mark);

// Whole seconds of local time since 1970 (the log's integer time); years 1970 to 9999 only, so
// that any stored number reads back without overflow.
inline constexpr int64_t kLastLogSecond = 253402300799;  // 9999-12-31 23:59:59
int64_t logSeconds(LocalTime t);
std::string timeText(int64_t seconds);
// A period's bound as seconds; nothing when open. Throws SqliteError on a text that is no time.
std::optional<int64_t> boundSeconds(std::string_view text);
int64_t fromSeconds(std::string_view from);
int64_t untilSeconds(std::string_view until);

// Positions are kept in the message's unit and read back by the decoder's own division, so a
// position from a message comes back to the bit.
inline constexpr double kPositionUnits = 600000.0;
double positionDegrees(int64_t units);
void bindRounded(SqliteStatement& s, int index, double value, double scale);
// A row of kReceptionSelect.
LoggedReception readReception(const SqliteStatement& s);

inline constexpr int64_t kDaySeconds = 86400;
// The kinds of a day's record (see the schema).
enum RecordKind : int64_t { kFirstConfirmed = 0, kLastConfirmed, kFirstDirect, kLastDirect };

// What a file of a newer schema is told with.
std::string newerProgramText(int64_t version);

}  // namespace brenlow::log_rows
