/*
 * Turns one list of C++ identifiers and JSON texts into compile-time constants by letting the
 * preprocessor walk the same rows twice. The list takes a macro as its argument and applies it to
 * each row: namespace key first passes one that declares a constant per row, then one that gathers
 * those constants into kAll. kAliases pairs earlier spellings with the constants, so it has to
 * come after their declarations. Nothing here runs or holds changing state; the values are views
 * of string literals and stay valid for the whole run.
 */
#pragma once

#include <string_view>

namespace brenlow {

// Every name the station writes in JSON, once: the events (--json, the page's live feed), the
// web API and the live status. One casing, snake_case, as the events have always had (the
// channels keep the letters the sentences give them); a new field is one row here. "sector" means
// one thing everywhere: the sector's first bearing in degrees (0, 10 ... 350). The decoder's own
// output (brenlow-decode --json) keeps the names of its fields and is not in this table.
#define BRENLOW_JSON_KEYS(X)                                                          \
    /* every event */                                                                 \
    X(kEvent, "event")                                                                \
    X(kTime, "time")                                                                  \
    X(kText, "text")                                                                  \
    /* a reception */                                                                 \
    X(kMmsi, "mmsi")                                                                  \
    X(kType, "type")                                                                  \
    X(kRepeat, "repeat")                                                              \
    X(kChannel, "channel")                                                            \
    X(kLat, "lat")                                                                    \
    X(kLon, "lon")                                                                    \
    X(kLocator, "locator")                                                            \
    X(kKm, "km")                                                                      \
    X(kBearing, "bearing")                                                            \
    X(kMark, "mark")                                                                  \
    X(kSpot, "spot")                                                                  \
    X(kSpotSent, "spot_sent")                                                         \
    X(kName, "name")                                                                  \
    X(kNewSquare, "new_square")                                                       \
    /* a spot */                                                                      \
    X(kDatagram, "datagram")                                                          \
    X(kSent, "sent")                                                                  \
    X(kError, "error")                                                                \
    /* an opening, a sector */                                                        \
    X(kSector, "sector")                                                              \
    X(kUsualKm, "usual_km")                                                           \
    X(kRatio, "ratio")                                                                \
    X(kShips, "ships")                                                                \
    X(kStart, "start")                                                                \
    X(kEnd, "end")                                                                    \
    X(kCompass, "compass")                                                            \
    X(kOpenSectors, "open_sectors")                                                   \
    /* the station's status */                                                        \
    X(kVersion, "version")                                                            \
    X(kCallsign, "callsign")                                                          \
    X(kUdpPort, "udp_port")                                                           \
    X(kDatagramsLastMinute, "datagrams_last_minute")                                  \
    X(kLastDatagram, "last_datagram")                                                 \
    X(kUptime, "uptime")                                                              \
    X(kSpotsSent, "spots_sent")                                                       \
    X(kLog, "log")                                                                    \
    X(kFeeds, "feeds")                                                                \
    X(kOpening, "opening")                                                            \
    X(kSpots, "spots")                                                                \
    X(kSpotHost, "spot_host")                                                         \
    X(kSpotsFailed, "spots_failed")                                                   \
    X(kSpotError, "spot_error")                                                       \
    /* the records */                                                                 \
    X(kConfirmedToday, "confirmed_today")                                             \
    X(kDirectToday, "direct_today")                                                   \
    X(kConfirmedAllTime, "confirmed_all_time")                                        \
    X(kDirectAllTime, "direct_all_time")                                              \
    /* the range and the hours */                                                     \
    X(kHours, "hours")                                                                \
    X(kSectors, "sectors")                                                            \
    X(kPositions, "positions")                                                        \
    X(kRows, "rows")                                                                  \
    X(kHour, "hour")                                                                  \
    X(kDatagrams, "datagrams")                                                        \
    X(kDx, "dx")                                                                      \
    X(kFarthestKm, "farthest_km")                                                     \
    X(kFarthestMmsi, "farthest_mmsi")                                                 \
    X(kChannels, "channels")                                                          \
    X(kTypes, "types")                                                                \
    X(kUsual, "usual")                                                                \
    X(kLowKm, "low_km")                                                               \
    X(kMedianKm, "median_km")                                                         \
    X(kHighKm, "high_km")                                                             \
    X(kUsualNote, "usual_note")                                                       \
    X(kOpenings, "openings")                                                          \
    X(kBucketHours, "bucket_hours")                                                   \
    X(kBuckets, "buckets")                                                            \
    X(kHoursHeard, "hours_heard")                                                     \
    /* the map of a period */                                                         \
    X(kPeriod, "period")                                                              \
    X(kStation, "station")                                                            \
    X(kEarthRadiusKm, "earth_radius_km")                                              \
    X(kExtentKm, "extent_km")                                                         \
    X(kRingStepKm, "ring_step_km")                                                    \
    X(kExtentAllKm, "extent_all_km")                                                  \
    X(kRingStepAllKm, "ring_step_all_km")                                             \
    X(kReceptions, "receptions")                                                      \
    X(kAgeSeconds, "age_s")                                                           \
    X(kBestConfirmed, "best_confirmed")                                               \
    X(kBestDirect, "best_direct")                                                     \
    X(kRange, "range")                                                                \
    X(kSectorDegrees, "sector_degrees")                                               \
    X(kRim, "rim")                                                                    \
    /* datagrams by channel: the channels as the sentences name them, and the rest */ \
    X(kChannelA, "A")                                                                 \
    X(kChannelB, "B")                                                                 \
    X(kChannelOther, "other")                                                         \
    /* the shorelines, GeoJSON (RFC 7946) */                                          \
    X(kCoordinates, "coordinates")                                                    \
    X(kAvailable, "available")

namespace key {
// The row X(kLat, "lat") becomes the constant kLat holding "lat". Being inline, each constant is
// one object shared by the source files that include the header, with no .cpp needed to define it.
// The macro is dropped right after use because its name is defined again below with another body,
// which the preprocessor does not accept while the first definition stands. A repeated identifier
// stops the build as a redefinition, but two rows with different identifiers and the same text
// compile, so a doubled text has to be noticed in the table itself.
#define BRENLOW_JSON_KEY(name, text) inline constexpr std::string_view name{text};
// The whole table expands at this one line, so a compiler may report a mistake in a row here.
// Every row but the last needs its trailing backslash: without it the macro ends there and the
// rows below are left as stray code. The group headings are block comments because a line comment
// would run on through the joined lines and swallow the rows after it. appendJsonKey copies a key
// without escaping it, so the text of a new row must hold no quote, backslash or control
// character.
BRENLOW_JSON_KEYS(BRENLOW_JSON_KEY)
#undef BRENLOW_JSON_KEY

// Every name above, in its order.
inline constexpr std::string_view kAll[] = {
#define BRENLOW_JSON_KEY(name, text) name,
    BRENLOW_JSON_KEYS(BRENLOW_JSON_KEY)
#undef BRENLOW_JSON_KEY
};

// The API's names before this table, still written beside the new ones where a script may
// read them (/api/status, /api/records and /api/openings, which alone write their members
// with their aliases); the README lists them.
struct Alias {
    // The earlier spelling, as a literal of its own: it has no constant and is not in kAll, so
    // code that walks kAll does not meet it. It must differ from the other names in any object it
    // is written to, or that object would carry the same key twice.
    std::string_view old;
    // Filled from the table's constant instead of a second literal, so a changed text in the table
    // reaches the alias by itself, and a removed constant stops the build at the row that used it.
    // The view refers to the table's literal and copies no characters.
    std::string_view now;
};
// The row {"udpPort", kUdpPort} says that what is now "udp_port" was once "udpPort". The rows
// before the last differ from their new names only in casing and underscores, but the last is a
// real rename, "peak_km" to "km", so an old name cannot be worked out from the new one by a rule
// and needs its row. Each current name stands here once, so a search by `now` has at most one
// match; a second alias for the same name would need a search that goes on after the first.
inline constexpr Alias kAliases[] = {
    {"udpPort", kUdpPort},
    {"datagramsLastMinute", kDatagramsLastMinute},
    {"lastDatagram", kLastDatagram},
    {"spotsSent", kSpotsSent},
    {"spotHost", kSpotHost},
    {"spotsFailed", kSpotsFailed},
    {"spotError", kSpotError},
    {"confirmedToday", kConfirmedToday},
    {"directToday", kDirectToday},
    {"confirmedAllTime", kConfirmedAllTime},
    {"directAllTime", kDirectAllTime},
    {"peak_km", kKm},
};
}  // namespace key

}  // namespace brenlow
