/*
 * Answers the web pages' and the JSON API's GET requests from the station's data. answerGet
 * matches the URL's path against kRoutes, and the row found calls a builder that checks its query
 * parameters, reads from WebData and writes JSON piece by piece into one string. A bad parameter
 * ends in a 400 with a plain-text reason before the data it would select is read. Builders that
 * read the station log run inside fromLog, which turns an exception into a 503. Commas between an
 * object's members are left to appendJsonKey, while those between array elements are written here.
 */
#include "web/web_api.h"

#include <QFile>
#include <QUrlQuery>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>

#include "dx/openings.h"
#include "geo/locator.h"
#include "geo/shorelines.h"
#include "outputs/json_keys.h"
#include "outputs/json_writer.h"
#include "platform/locale_format.h"
#include "station_log/log_time.h"

namespace brenlow {
namespace {

// The most items a list answer holds.
constexpr std::size_t kListLimit = 500;

// A missing time still gets a value, so a key written before this call is never left without one.
void appendTime(std::string& out, const std::optional<LocalTime>& t) {
    if (t) {
        appendJsonString(out, isoDateTimeOffset(*t));
    } else {
        out += "null";
    }
}

// `name` and its value (JSON text), then the same value under the name it had before the key
// table, where it had another: a script written against the older API goes on working.
void appendMember(std::string& out, std::string_view name, std::string_view value) {
    // `value` goes in as it stands, so strings must already be quoted and escaped by the caller.
    appendJsonKey(out, name);
    out += value;
    for (const key::Alias& alias : key::kAliases) {
        if (alias.now == name) {
            appendJsonKey(out, alias.old);
            out += value;
        }
    }
}

}  // namespace

// The status is taken once, so the members of one answer all come from the same reading.
std::string statusJson(const WebData& data) {
    const WebStatus s = data.status();
    std::string out = "{";
    appendJsonKey(out, key::kVersion);
    appendJsonString(out, s.version);
    appendJsonKey(out, key::kCallsign);
    appendJsonString(out, s.callsign);
    appendJsonKey(out, key::kLocator);
    appendJsonString(out, s.locator);
    // The centre of the station's square, the centre of the map.
    if (IsValidLocator(s.locator)) {
        // Without a valid locator both keys are left out, not sent as null, so a reader has to
        // test for them.
        appendJsonKey(out, key::kLat);
        appendJsonNumber(out, LocatorLatitude(s.locator));
        appendJsonKey(out, key::kLon);
        appendJsonNumber(out, LocatorLongitude(s.locator));
    }
    // Members that go through appendMember are first written to this buffer, because their text
    // may be needed twice. The append functions add to what is there, so it is cleared before each
    // new value.
    std::string value;
    appendJsonNumber(value, s.udpPort);
    appendMember(out, key::kUdpPort, value);
    value.clear();
    appendJsonNumber(value, static_cast<double>(s.datagramsLastMinute));
    appendMember(out, key::kDatagramsLastMinute, value);
    value.clear();
    appendTime(value, s.lastDatagram);
    appendMember(out, key::kLastDatagram, value);
    appendJsonKey(out, key::kUptime);
    appendJsonNumber(out, static_cast<double>(s.uptimeSeconds));
    value.clear();
    appendJsonNumber(value, s.spotsSent);
    appendMember(out, key::kSpotsSent, value);
    appendJsonKey(out, key::kLog);
    appendJsonString(out, s.log);
    appendJsonKey(out, key::kFeeds);
    appendJsonString(out, s.feeds);
    appendJsonKey(out, key::kOpening);
    appendJsonString(out, s.opening);
    // "on" while spots go out, "failing" since a spot could not be sent, "off" (--no-spots).
    appendJsonKey(out, key::kSpots);
    // "off" is tested first: with spots switched off, a failure flag does not show.
    appendJsonString(out, s.spots.off ? "off" : s.spots.failing ? "failing" : "on");
    value.clear();
    appendJsonString(value, s.spots.destination);
    appendMember(out, key::kSpotHost, value);
    value.clear();
    appendJsonNumber(value, static_cast<double>(s.spots.failed));
    appendMember(out, key::kSpotsFailed, value);
    value.clear();
    // The error text goes out only while sending fails; otherwise the member is an empty string,
    // so an error that is over is not shown as current.
    appendJsonString(value, s.spots.failing ? s.spots.error : std::string());
    appendMember(out, key::kSpotError, value);
    // This run's counts, as the stop line gives them.
    appendJsonKey(out, key::kDatagrams);
    appendJsonNumber(out, static_cast<double>(s.counts.datagrams));
    appendJsonKey(out, key::kDx);
    appendJsonNumber(out, static_cast<double>(s.counts.dx));
    out += '}';
    return out;
}

namespace {

// The items already hold JSON text and are joined unescaped. Any length above 1 means something
// follows the opening bracket, so a comma is due; an empty list gives "[]".
std::string itemsJson(const std::vector<WebItem>& items) {
    std::string out = "[";
    for (const WebItem& item : items) {
        if (out.size() > 1) {
            out += ',';
        }
        out += item.json;
    }
    out += ']';
    return out;
}

std::string recordsJson(const WebData& data) {
    const WebRecords r = data.records();
    std::string out = "{";
    // The pointers refer to the optionals inside `r`, which therefore has to outlive this table.
    const std::pair<std::string_view, const std::optional<WebItem>*> members[] = {
        {key::kConfirmedToday, &r.confirmedToday},
        {key::kDirectToday, &r.directToday},
        {key::kConfirmedAllTime, &r.confirmedAllTime},
        {key::kDirectAllTime, &r.directAllTime}};
    for (const auto& [name, item] : members) {
        // All four members are written, with null for a record not yet set. The view avoids
        // copying the item's text.
        appendMember(out, name, *item ? std::string_view((*item)->json) : "null");
    }
    out += '}';
    return out;
}

// Builds two parts in one object: the points heard in the last `hours`, and the sector state,
// which does not depend on `hours`.
std::string rangeJson(const WebData& data, int hours) {
    std::string out = "{";
    appendJsonKey(out, key::kHours);
    appendJsonNumber(out, hours);
    appendJsonKey(out, key::kSectors);
    out += '[';
    bool first = true;
    for (const WebRangePoint& p : data.range(hours)) {
        out += first ? "{" : ",{";
        first = false;
        appendJsonKey(out, key::kSector);
        // The sector's number becomes a bearing in degrees here.
        appendJsonNumber(out, p.sector * kSectorDegrees);
        appendJsonKey(out, key::kKm);
        appendJsonNumber(out, p.km);
        appendJsonKey(out, key::kLat);
        appendJsonNumber(out, p.lat);
        appendJsonKey(out, key::kLon);
        appendJsonNumber(out, p.lon);
        appendJsonKey(out, key::kMmsi);
        appendJsonNumber(out, p.mmsi);
        appendJsonKey(out, key::kTime);
        appendTime(out, p.time);
        appendJsonKey(out, key::kPositions);
        appendJsonNumber(out, static_cast<double>(p.positions));
        out += '}';
    }
    out += ']';
    // The openings' usual range beside the period's, and the sectors open now.
    const WebOpenings openings = data.sectorState();
    appendJsonKey(out, key::kUsualKm);
    out += '[';
    for (std::size_t s = 0; s < openings.usualKm.size(); ++s) {
        if (s > 0) {
            out += ',';
        }
        // A negative value means the sector has no usual range. It is written as null and not
        // skipped, since the position in the array is what names the sector.
        if (openings.usualKm[s] < 0) {
            out += "null";
        } else {
            appendJsonNumber(out, openings.usualKm[s]);
        }
    }
    out += ']';
    appendJsonKey(out, key::kOpenSectors);
    out += '[';
    for (std::size_t i = 0; i < openings.openSectors.size(); ++i) {
        if (i > 0) {
            out += ',';
        }
        appendJsonNumber(out, int32_t{openings.openSectors[i]});
    }
    out += "]}";
    return out;
}

// A trailing "Z" or "+hh:mm" / "-hh:mm", cut from `text`: its seconds east of UTC. Nothing when
// there is none; `bad` when it is malformed.
std::optional<int64_t> cutUtcOffset(std::string_view& text, bool& bad) {
    // `bad` is only ever set to true here, so the caller starts it as false. A result of 0 (from
    // "Z") differs from no result, which leaves the time in the station's own zone.
    if (!text.empty() && text.back() == 'Z') {
        text.remove_suffix(1);
        return 0;
    }
    if (text.size() < 6) {
        return std::nullopt;
    }
    // Only the last six characters are looked at. A time without an offset, such as one ending in
    // "12:34:56", has ":34:56" there; that starts with no sign, so `text` stays uncut.
    const std::string_view zone = text.substr(text.size() - 6);
    if ((zone[0] != '+' && zone[0] != '-') || zone[3] != ':') {
        return std::nullopt;
    }
    const auto digit = [&](std::size_t i) { return zone[i] >= '0' && zone[i] <= '9'; };
    if (!digit(1) || !digit(2) || !digit(4) || !digit(5)) {
        bad = true;
        return std::nullopt;
    }
    const int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
    const int minutes = (zone[4] - '0') * 10 + (zone[5] - '0');
    // Checked before the cut, so a malformed offset leaves `text` as it was.
    if (hours > 23 || minutes > 59) {
        bad = true;
        return std::nullopt;
    }
    text.remove_suffix(6);
    // "+05:30" gives (5 * 60 + 30) * 60 = 19800 seconds, and "-03:00" gives -10800.
    const int64_t seconds = (hours * 60 + minutes) * 60;
    return zone[0] == '-' ? -seconds : seconds;
}

// "yyyy-MM-ddThh:nn:ss" with an optional ".f" to ".fff" and an optional UTC offset, as the
// events write their time; a time given in another zone is taken to the station's.
std::optional<LocalTime> parseTime(std::string_view text) {
    // The offset is cut off first, because the length check below counts on only the date, time
    // and fraction being left.
    bool badZone = false;
    const std::optional<int64_t> offset = cutUtcOffset(text, badZone);
    if (badZone) {
        return std::nullopt;
    }
    // Year, month, day, hour, minute, second and milliseconds, in that order.
    int parts[7] = {0, 0, 0, 0, 0, 0, 0};
    constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:dd";
    // The shape has 19 characters, and the 4 more allowed are a point and up to three digits.
    if (text.size() < kShape.size() || text.size() > kShape.size() + 4) {
        return std::nullopt;
    }
    int field = 0;
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const char c = text[i];
        if (kShape[i] != 'd') {
            if (c != kShape[i]) {
                return std::nullopt;
            }
            // Each separator moves on to the next number: the five in the shape take `field` from
            // 0 to 5, and the fraction fills parts[6] separately.
            ++field;
        } else if (c < '0' || c > '9') {
            return std::nullopt;
        } else {
            parts[field] = parts[field] * 10 + (c - '0');
        }
    }
    if (text.size() > kShape.size()) {
        // The text has at least one character beyond the shape, so this position is within it or
        // at its end. A point with nothing after it gives an empty fraction and is refused.
        const std::string_view fraction = text.substr(kShape.size() + 1);
        if (text[kShape.size()] != '.' || fraction.empty() ||
            fraction.find_first_not_of("0123456789") != std::string_view::npos) {
            return std::nullopt;
        }
        // Missing digits count as zeros, so ".5" becomes 5, 50, 500 milliseconds and ".05" becomes
        // 50.
        for (std::size_t i = 0; i < 3; ++i) {
            parts[6] = parts[6] * 10 + (i < fraction.size() ? fraction[i] - '0' : 0);
        }
    }
    const std::chrono::year_month_day date{std::chrono::year{parts[0]},
                                           std::chrono::month{static_cast<unsigned>(parts[1])},
                                           std::chrono::day{static_cast<unsigned>(parts[2])}};
    // The shape lets any digits through, so the ranges are checked here; ok() also refuses days a
    // month lacks, such as 30 February.
    if (!date.ok() || parts[3] > 23 || parts[4] > 59 || parts[5] > 59) {
        return std::nullopt;
    }
    const LocalTime t =
        makeLocalTime(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5], parts[6]);
    if (!offset) {
        return t;
    }
    // Taking off the given offset leads to UTC, and adding the station's leads to its local time.
    // For 12:00+05:30 at a station two hours east of UTC, 7200 - 19800 = -12600 seconds gives
    // 08:30.
    return t + std::chrono::seconds(utcOffsetSeconds(t) - *offset);
}

HttpAnswer json(std::string text) {
    return {200, "application/json", QByteArray::fromStdString(text)};
}

// The length is passed along because a string_view need not end in a zero byte.
HttpAnswer problem(int status, std::string_view text) {
    return {status, "text/plain; charset=utf-8", QByteArray(text.data(), qsizetype(text.size()))};
}

// The item list of /api/dx or /api/spots; `since` is optional.
template <class List>
HttpAnswer listAnswer(const QUrlQuery& query, List list) {
    // Stays empty when the query has no `since`, and `list` is called with it either way; a
    // `since` that is there but malformed is a 400, not a list without a start.
    std::optional<LocalTime> since;
    if (query.hasQueryItem("since")) {
        // FullyDecoded turns percent escapes back into characters, so an offset sent as "%2B02:00"
        // is read as "+02:00".
        since = parseTime(query.queryItemValue("since", QUrl::FullyDecoded).toStdString());
        if (!since) {
            return problem(400, "since: expected yyyy-MM-ddThh:mm:ss[.mmm]\n");
        }
    }
    return json(itemsJson(list(since, kListLimit)));
}

// The longest int64_t, its minimum, takes 20 characters, so the buffer always suffices and the
// error code of to_chars need not be looked at. No terminating zero is written, hence the append
// up to `end`.
void appendWhole(std::string& out, int64_t value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end);
}

// Counts are written from the integer itself. A double, as used with appendJsonNumber elsewhere,
// is exact for whole numbers only up to 2^53.
void appendCount(std::string& out, std::string_view key, int64_t count) {
    appendJsonKey(out, key);
    appendWhole(out, count);
}

// The most hours /api/history gives: a leap year's.
constexpr int kMostHistoryHours = 8784;
// The most openings /api/openings gives.
constexpr std::size_t kOpeningsLimit = 1000;

// The zone's UTC offset of many hours in a row, with two look-ups a day instead of one an
// hour: the offset changes twice a year at most, never twice in a day, so a day whose first
// and last hours share one has it throughout.
class HourOffsets {
  public:
    // Only one day is remembered, so the saving depends on hours coming in order; mixed days still
    // give right results, with more look-ups.
    int64_t at(std::chrono::local_time<std::chrono::hours> hour) {
        const auto day = std::chrono::floor<std::chrono::days>(hour);
        if (day != day_) {
            day_ = day;
            const int64_t first = utcOffsetSeconds(LocalTime(day));
            const int64_t last = utcOffsetSeconds(LocalTime(day + std::chrono::hours(23)));
            // On the day the offset changes, say from 3600 to 7200 seconds, this stays empty and
            // each hour of that day is looked up by itself.
            whole_ = first == last ? std::optional<int64_t>(first) : std::nullopt;
        }
        return whole_ ? *whole_ : utcOffsetSeconds(LocalTime(hour));
    }

  private:
    // A day no row will have, so the first call always fills the cache.
    std::chrono::local_days day_{std::chrono::local_days::min()};
    std::optional<int64_t> whole_;
};

// One object with the hourly rows, the bars made from them, and the usual range with its note.
// Being called through fromLog, it may let exceptions from the log pass.
std::string historyJson(const WebData& data, int hours) {
    const WebHistory h = data.history(hours);
    std::string out = "{";
    appendJsonKey(out, key::kHours);
    appendJsonNumber(out, hours);
    appendJsonKey(out, key::kRows);
    // A busy hour's row is some 320 bytes.
    out.reserve(h.hours.size() * 400 + 160);
    out += '[';
    HourOffsets offsets;
    for (const HistoryHour& row : h.hours) {
        // The last character tells whether this is the first element: only the array's opening
        // leaves '[' there, as each row ends in '}'. The same test is used below for the types and
        // the bars.
        out += out.back() == '[' ? "{" : ",{";
        appendJsonKey(out, key::kHour);
        // Digits and signs only: nothing to escape.
        out += '"';
        out += isoDateTime(row.hour);
        appendUtcOffset(out, offsets.at(row.hour));
        out += '"';
        appendCount(out, key::kDatagrams, row.datagrams);
        appendCount(out, key::kPositions, row.positions);
        appendCount(out, key::kDx, row.dx);
        appendCount(out, key::kSpotsSent, row.spotsSent);
        appendCount(out, key::kSpotsFailed, row.spotsFailed);
        // A negative distance means the hour has no farthest ship. Distance and MMSI then both
        // become null, so the keys are the same in each row.
        if (row.farthestKm >= 0) {
            appendCount(out, key::kFarthestKm, row.farthestKm);
            appendCount(out, key::kFarthestMmsi, row.farthestMmsi);
        } else {
            appendJsonKey(out, key::kFarthestKm);
            out += "null";
            appendJsonKey(out, key::kFarthestMmsi);
            out += "null";
        }
        appendJsonKey(out, key::kChannels);
        out += '{';
        appendCount(out, key::kChannelA, row.channelA);
        appendCount(out, key::kChannelB, row.channelB);
        appendCount(out, key::kChannelOther, row.channelOther);
        out += '}';
        appendJsonKey(out, key::kTypes);
        out += '{';
        // Object keys in JSON must be strings, so a type number is put in quotes: type 1 with 42
        // messages becomes "1":42.
        for (const auto& [type, count] : row.types) {
            out += out.back() == '{' ? "\"" : ",\"";
            appendWhole(out, type);
            out += "\":";
            appendWhole(out, count);
        }
        out += "}}";
    }
    out += ']';
    // The bars the charts draw, by the window's one rule: per hour heard, the mean datagrams by
    // channel and DX, and the farthest.
    if (h.until > h.from) {
        appendJsonKey(out, key::kBucketHours);
        // The bar width follows from the window's length, not from the number of rows, so hours
        // without a row do not change it. For an empty window neither this key nor the bars are
        // written.
        appendJsonNumber(out, historyBucketHours(h.until - h.from));
        appendJsonKey(out, key::kBuckets);
        out += '[';
        for (const HistoryBucket& b : historyBuckets(h.hours, h.from, h.until)) {
            out += out.back() == '[' ? "{" : ",{";
            appendJsonKey(out, key::kStart);
            out += '"';
            out += isoDateTime(b.start);
            // The hours start again from the first bar here; the shared `offsets` simply refills
            // its one remembered day.
            appendUtcOffset(out, offsets.at(b.start));
            out += '"';
            appendCount(out, key::kHoursHeard, b.hoursHeard);
            appendCount(out, key::kDatagrams, b.datagrams);
            appendJsonKey(out, key::kChannels);
            out += '{';
            appendJsonKey(out, key::kChannelA);
            // Means per hour rarely come out whole, so they get one decimal, unlike the whole
            // counts in the rows.
            appendJsonFixed(out, b.channelA, 1);
            appendJsonKey(out, key::kChannelB);
            appendJsonFixed(out, b.channelB, 1);
            appendJsonKey(out, key::kChannelOther);
            appendJsonFixed(out, b.channelOther, 1);
            out += '}';
            appendJsonKey(out, key::kDx);
            appendJsonFixed(out, b.dx, 1);
            appendJsonKey(out, key::kFarthestKm);
            if (b.farthestKm >= 0) {
                appendJsonNumber(out, b.farthestKm);
            } else {
                out += "null";
            }
            out += '}';
        }
        out += ']';
    }
    appendJsonKey(out, key::kUsual);
    // With no usual range this is null; the note after it is written in both cases.
    if (h.usual) {
        out += '{';
        appendCount(out, key::kLowKm, h.usual->lowKm);
        appendCount(out, key::kMedianKm, h.usual->medianKm);
        appendCount(out, key::kHighKm, h.usual->highKm);
        out += '}';
    } else {
        out += "null";
    }
    appendJsonKey(out, key::kUsualNote);
    appendJsonString(out, h.usualNote);
    out += '}';
    return out;
}

std::string openingsJson(const std::vector<OpeningRow>& openings) {
    std::string out = "{";
    appendJsonKey(out, key::kOpenings);
    out += '[';
    for (const OpeningRow& o : openings) {
        out += out.back() == '[' ? "{" : ",{";
        appendJsonKey(out, key::kStart);
        appendTime(out, o.start);
        appendJsonKey(out, key::kEnd);
        appendTime(out, o.end);
        appendCount(out, key::kSector, o.sector);
        appendJsonKey(out, key::kCompass);
        appendJsonString(out, compassPoint(o.sector));
        // Made as text first, since appendMember may write the peak under an older name as well.
        std::string peak;
        appendWhole(peak, o.peakKm);
        appendMember(out, key::kKm, peak);
        appendCount(out, key::kUsualKm, o.usualKm);
        appendJsonKey(out, key::kRatio);
        // A usual range of 0 or less gives ratio 0. Dividing by zero would give infinity, which
        // JSON has no way to write.
        const double ratio = o.usualKm > 0 ? static_cast<double>(o.peakKm) / o.usualKm : 0;
        // Rounded to two decimals: 310 km against a usual 120 is 2.5833, times 100 rounds to 258,
        // giving 2.58.
        appendJsonNumber(out, std::round(ratio * 100) / 100);
        appendCount(out, key::kShips, o.ships);
        out += '}';
    }
    out += "]}";
    return out;
}

// /api/history and /api/openings read the station log as they are asked.
template <class Read>
HttpAnswer fromLog(Read read) {
    // `read` builds the whole text before an answer exists, so a failure halfway gives a clean 503
    // and no cut-off JSON. Only exceptions derived from std::exception are caught.
    try {
        return json(read());
    } catch (const std::exception& e) {
        std::string text = "the station log cannot be read: ";
        text += e.what();
        text += '\n';
        return problem(503, text);
    }
}

// The ":/" prefix makes Qt look among the resources built into the program, not on disk. The names
// come from the fixed rows of kRoutes, not from the URL.
HttpAnswer resource(const QString& name, const QByteArray& type) {
    QFile file(":/web/" + name);
    if (!file.open(QIODevice::ReadOnly)) {
        return problem(404, "not found\n");
    }
    return {200, type, file.readAll()};
}

}  // namespace

namespace {

HttpAnswer coastlineAnswer(const WebData& data, const QUrlQuery& query) {
    // Half the Earth's circumference, pi * 6371 km: no point lies farther from the station than
    // this.
    constexpr double kHalfWorldKm = 20015;
    double km = 3000;
    if (query.hasQueryItem("km")) {
        bool ok = false;
        km = query.queryItemValue("km").toDouble(&ok);
        // Written as a negated range because comparisons with NaN are false: "nan" parses as a
        // number, yet fails here.
        if (!ok || !(km >= 1 && km <= kHalfWorldKm)) {
            return problem(400, "km: expected a number from 1 to 20015\n");
        }
    }
    const std::string locator = data.status().locator;
    // The map is centred on the station, so without a valid locator there is nothing to draw
    // around. `km` was checked before, so a bad one gets its 400 even then.
    if (!IsValidLocator(locator)) {
        return problem(503, "no station locator\n");
    }
    HttpAnswer answer = json(coastlineGeoJson(LocatorLatitude(locator), LocatorLongitude(locator),
                                              km, kShorelineDirectory));
    // Only the content type differs from the other JSON answers, so json() is used and this one
    // field replaced.
    answer.contentType = "application/geo+json";
    return answer;
}

}  // namespace

namespace {

// A sector's usual km, or null where it has none.
void appendUsualKm(std::string& out, const std::vector<int32_t>& usualKm) {
    // As in the range answer, a null holds the place of a sector without a usual range, so
    // positions go on matching sectors. An empty vector gives "[]".
    out += '[';
    for (std::size_t s = 0; s < usualKm.size(); ++s) {
        if (s > 0) {
            out += ',';
        }
        if (usualKm[s] < 0) {
            out += "null";
        } else {
            appendJsonNumber(out, usualKm[s]);
        }
    }
    out += ']';
}

// Writes one complete object without a comma around it; the caller puts those between ships.
void appendShip(std::string& out, const MapDot& d) {
    out += '{';
    appendJsonKey(out, key::kMmsi);
    appendJsonNumber(out, d.mmsi);
    appendJsonKey(out, key::kName);
    appendJsonString(out, d.name);
    appendJsonKey(out, key::kTime);
    appendTime(out, d.time);
    appendJsonKey(out, key::kAgeSeconds);
    appendJsonFixed(out, d.ageSeconds, 0);
    appendJsonKey(out, key::kLat);
    appendJsonNumber(out, d.latitude);
    appendJsonKey(out, key::kLon);
    appendJsonNumber(out, d.longitude);
    appendJsonKey(out, key::kLocator);
    appendJsonString(out, d.locator);
    appendJsonKey(out, key::kKm);
    appendJsonNumber(out, d.km);
    appendJsonKey(out, key::kBearing);
    appendJsonFixed(out, d.bearing, 1);
    appendJsonKey(out, key::kReceptions);
    appendJsonNumber(out, double(d.receptions));
    appendJsonKey(out, key::kMark);
    // The mark as the events write it, without the blank the DX line puts before it.
    appendJsonString(out, std::string_view(d.mark).substr(d.mark.starts_with(' ') ? 1 : 0));
    appendJsonKey(out, key::kSpot);
    appendJsonBool(out, d.spotted);
    appendJsonKey(out, key::kNewSquare);
    appendJsonBool(out, d.newSquare);
    appendJsonKey(out, key::kBestConfirmed);
    appendJsonBool(out, d.bestConfirmed);
    appendJsonKey(out, key::kBestDirect);
    appendJsonBool(out, d.bestDirect);
    out += '}';
}

}  // namespace

// Takes a finished scene and reads no station data itself. Distances, ring steps and rim marks
// come from the map's own functions, so whoever draws from this JSON need not work them out again.
std::string mapJson(const MapScene& scene, const MapPeriod& period) {
    std::string out = "{";
    appendJsonKey(out, key::kPeriod);
    appendJsonString(out, period.name);
    appendJsonKey(out, key::kStation);
    out += '{';
    appendJsonKey(out, key::kLocator);
    appendJsonString(out, scene.stationLocator);
    appendJsonKey(out, key::kLat);
    appendJsonNumber(out, scene.stationLatitude);
    appendJsonKey(out, key::kLon);
    appendJsonNumber(out, scene.stationLongitude);
    out += '}';
    appendJsonKey(out, key::kEarthRadiusKm);
    appendJsonNumber(out, kProjectionEarthRadiusKm);
    // Each is worked out once and kept, since the ring step has to belong to the very extent sent
    // beside it.
    const double extent = fittedExtentKm(scene), extentAll = fittedExtentKm(scene, true);
    appendJsonKey(out, key::kExtentKm);
    appendJsonFixed(out, extent, 1);
    appendJsonKey(out, key::kRingStepKm);
    appendJsonNumber(out, ringStepKm(extent));
    appendJsonKey(out, key::kExtentAllKm);
    appendJsonFixed(out, extentAll, 1);
    appendJsonKey(out, key::kRingStepAllKm);
    appendJsonNumber(out, ringStepKm(extentAll));
    appendJsonKey(out, key::kReceptions);
    // A scene without a reception count falls back to its number of dots.
    appendJsonNumber(out,
                     double(scene.receptions > 0 ? scene.receptions : int64_t(scene.dots.size())));
    // Oldest first: the newest are drawn on top.
    appendJsonKey(out, key::kShips);
    out += '[';
    for (std::size_t i = 0; i < scene.dots.size(); ++i) {
        out += i > 0 ? "," : "";
        appendShip(out, scene.dots[i]);
    }
    out += ']';
    appendJsonKey(out, key::kRim);
    out += '[';
    bool first = true;
    // The marks go with the first extent, not with the one for all ships.
    for (const MapRimMark& mark : rimMarks(scene, extent)) {
        out += first ? "{" : ",{";
        first = false;
        appendJsonKey(out, key::kBearing);
        appendJsonFixed(out, mark.bearing, 1);
        appendJsonKey(out, key::kKm);
        appendJsonNumber(out, mark.km);
        out += '}';
    }
    out += ']';
    appendJsonKey(out, key::kRange);
    out += '[';
    first = true;
    for (std::size_t s = 0; s < scene.range.size(); ++s) {
        const MapRangePoint& p = scene.range[s];
        // Sectors without range are left out here, unlike in the usual range, so each entry has to
        // name its sector. It is also why the comma hangs on `first` and not on `s`: the first
        // entry written may be any sector.
        if (p.km <= 0) {
            continue;
        }
        out += first ? "{" : ",{";
        first = false;
        appendJsonKey(out, key::kSector);
        appendJsonNumber(out, int32_t(s) * kSectorDegrees);
        appendJsonKey(out, key::kKm);
        appendJsonNumber(out, p.km);
        appendJsonKey(out, key::kLat);
        appendJsonNumber(out, p.latitude);
        appendJsonKey(out, key::kLon);
        appendJsonNumber(out, p.longitude);
        out += '}';
    }
    out += ']';
    appendJsonKey(out, key::kSectorDegrees);
    appendJsonNumber(out, kSectorDegrees);
    appendJsonKey(out, key::kUsualKm);
    appendUsualKm(out, scene.usualKm);
    appendJsonKey(out, key::kOpenSectors);
    out += '[';
    for (std::size_t i = 0; i < scene.openings.size(); ++i) {
        const MapOpening& o = scene.openings[i];
        out += i > 0 ? ",{" : "{";
        appendJsonKey(out, key::kSector);
        // Widened to int32_t before it is multiplied into degrees.
        appendJsonNumber(out, int32_t(o.sector) * kSectorDegrees);
        appendJsonKey(out, key::kKm);
        appendJsonNumber(out, o.km);
        appendJsonKey(out, key::kRatio);
        appendJsonFixed(out, o.ratio, 1);
        out += '}';
    }
    out += "]}";
    return out;
}

namespace {

HttpAnswer mapAnswer(const WebData& data, const QUrlQuery& query) {
    // A missing period means 24h, whereas one given empty ("period=") is compared as it is and
    // refused unless a row has that name.
    const std::string asked =
        query.hasQueryItem("period") ? query.queryItemValue("period").toStdString() : "24h";
    const auto period = std::find_if(std::begin(kMapPeriods), std::end(kMapPeriods),
                                     [&](const MapPeriod& p) { return asked == p.name; });
    // Has to come before `period` is used below, since the end of the table must not be
    // dereferenced.
    if (period == std::end(kMapPeriods)) {
        return problem(400, "period: expected 1h, 24h, 7d, 30d or all\n");
    }
    // An empty result means there is no map to give, which is a 404 and not an empty drawing.
    const std::optional<MapScene> scene = data.map(period->span);
    if (!scene) {
        return problem(404, "no map kept\n");
    }
    return json(mapJson(*scene, *period));
}

// A whole number of hours from the query's `hours` (24 when not given), or nothing when it is
// not one from 1 to `most`.
std::optional<int> hoursAsked(const QUrlQuery& query, int most) {
    // The default does not go through the check against `most`, so a route's limit must be at
    // least 24.
    if (!query.hasQueryItem("hours")) {
        return 24;
    }
    bool ok = false;
    // `ok` turns false for text that is no whole number and for one too large for an int; "hours="
    // without a value fails in the same way.
    const int hours = query.queryItemValue("hours").toInt(&ok);
    if (!ok || hours < 1 || hours > most) {
        return std::nullopt;
    }
    return hours;
}

// The limit is part of the text, so callers pass the same `most` as to hoursAsked.
HttpAnswer hoursProblem(int most) {
    return problem(400, "hours: expected a whole number from 1 to " + std::to_string(most) + "\n");
}

// Every path the server answers, with what answers it: a new page file or API route is one row.
struct Route {
    const char* path;
    // A plain function pointer, so the lambdas in the table cannot capture; what they need comes
    // in as `data` and `query`.
    HttpAnswer (*answer)(const WebData& data, const QUrlQuery& query);
};
// Paths are compared whole and differ from row to row, so the order of the rows has no effect on
// the answer.
constexpr Route kRoutes[] = {
    {"/", [](const WebData&,
             const QUrlQuery&) { return resource("index.html", "text/html; charset=utf-8"); }},
    {"/index.html",
     [](const WebData&, const QUrlQuery&) {
         return resource("index.html", "text/html; charset=utf-8");
     }},
    {"/app.js",
     [](const WebData&, const QUrlQuery&) {
         return resource("app.js", "text/javascript; charset=utf-8");
     }},
    {"/style.css",
     [](const WebData&, const QUrlQuery&) {
         return resource("style.css", "text/css; charset=utf-8");
     }},
    {"/chart.js",
     [](const WebData&, const QUrlQuery&) {
         return resource("chart.js", "text/javascript; charset=utf-8");
     }},
    {"/api/status", [](const WebData& data, const QUrlQuery&) { return json(statusJson(data)); }},
    {"/api/dx",
     [](const WebData& data, const QUrlQuery& query) {
         // The lambda binds `data`, so that dx and spots can share listAnswer's handling of
         // `since` and the limit.
         return listAnswer(query, [&](auto since, auto limit) { return data.dx(since, limit); });
     }},
    {"/api/spots",
     [](const WebData& data, const QUrlQuery& query) {
         return listAnswer(query, [&](auto since, auto limit) { return data.spots(since, limit); });
     }},
    {"/api/records", [](const WebData& data, const QUrlQuery&) { return json(recordsJson(data)); }},
    {"/api/range",
     [](const WebData& data, const QUrlQuery& query) {
         // Bounded by the hours MemoryWebData keeps, where the history below has its own, larger
         // or smaller, limit.
         const auto hours = hoursAsked(query, MemoryWebData::kKeptHours);
         return hours ? json(rangeJson(data, *hours)) : hoursProblem(MemoryWebData::kKeptHours);
     }},
    {"/api/map", mapAnswer},
    {"/api/coastline", coastlineAnswer},
    {"/api/history",
     [](const WebData& data, const QUrlQuery& query) {
         const auto hours = hoursAsked(query, kMostHistoryHours);
         // The log is read only once the hours have passed; a bad number costs no look at it.
         return hours ? fromLog([&] { return historyJson(data, *hours); })
                      : hoursProblem(kMostHistoryHours);
     }},
    {"/api/openings",
     [](const WebData& data, const QUrlQuery& query) {
         std::optional<std::chrono::local_days> since;
         if (query.hasQueryItem("since")) {
             // A plain date here, not a time as for /api/dx. It is parsed outside fromLog, so a
             // bad date is a 400 and not mistaken for a log that cannot be read.
             since = parseLogDate(query.queryItemValue("since", QUrl::FullyDecoded).toStdString());
             if (!since) {
                 return problem(400, "since: expected yyyy-MM-dd\n");
             }
         }
         // The query on the log has to run inside the lambda: called before fromLog, its exception
         // would not be caught there.
         return fromLog([&] { return openingsJson(data.openings(since, kOpeningsLimit)); });
     }},
};

}  // namespace

// Falls through to 404 when no row matches. The comparison is exact, so "/api/dx/" is not
// "/api/dx".
HttpAnswer answerGet(const WebData& data, const QUrl& url) {
    if (!url.isValid()) {
        return problem(400, "bad request target\n");
    }
    // The path comes without the query string, so "/api/dx?since=..." still matches its row.
    const QString path = url.path(QUrl::FullyEncoded);
    const QUrlQuery query(url);
    for (const Route& route : kRoutes) {
        if (path == QLatin1String(route.path)) {
            return route.answer(data, query);
        }
    }
    return problem(404, "not found\n");
}

// Gives one line per shoreline piece, with `available` passed on so that a reader can tell missing
// shoreline data from a view without coasts.
std::string coastlineGeoJson(double latitude, double longitude, double radiusKm,
                             const std::string& directory) {
    // About what the page's map spans across; finer points would not show.
    constexpr double kViewPixels = 800;
    // The fourth argument is the width of a pixel in km, the view being twice the radius across:
    // 3000 km gives 6000 / 800 = 7.5.
    const ShorelineView view =
        shorelinesForView(latitude, longitude, radiusKm, 2 * radiusKm / kViewPixels, directory);
    std::string out = "{";
    appendJsonKey(out, key::kType);
    appendJsonString(out, "MultiLineString");
    appendJsonKey(out, key::kAvailable);
    appendJsonBool(out, view.available);
    appendJsonKey(out, key::kCoordinates);
    out += '[';
    // The longest point within the degree ranges, ",[-180.0000,-90.0000]", takes 21 characters and
    // a zero byte.
    char number[48];
    for (std::size_t l = 0; l < view.lines.size(); ++l) {
        out += l == 0 ? "[" : ",[";
        for (std::size_t i = 0; i < view.lines[l].size(); ++i) {
            const LatLon& p = view.lines[l][i];
            // GeoJSON puts longitude before latitude, the reverse of this function's parameters.
            // Four decimals are about 11 m of latitude, far finer than a pixel at the radii the
            // route allows.
            std::snprintf(number, sizeof number, "%s[%.4f,%.4f]", i == 0 ? "" : ",", p.longitude,
                          p.latitude);
            out += number;
        }
        out += ']';
    }
    out += "]}";
    return out;
}

}  // namespace brenlow
