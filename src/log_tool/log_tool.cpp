/*
 * Runs one command over the station log, opened read-only, and prints its result as text or CSV.
 * runBrenlowLog reads the options before the command's name, finds the command in the built-in
 * table or among those the caller adds, opens the log and hands over a context with the remaining
 * arguments. The command reads those through readLogOptions, queries the log and writes to the
 * context's output stream. Usage errors go through logUsageError, whose text lists the caller's
 * commands too, so `extra` must be set before anything can fail. Commands return 0 on success;
 * usage errors and a log that can't be read give 2.
 */
#include "log_tool/log_tool.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

#include "app/version.h"
#include "dx/openings.h"
#include "dx/reception.h"
#include "outputs/json_writer.h"
#include "platform/clock.h"
#include "platform/locale_format.h"
#include "station_log/log_time.h"

namespace brenlow {
namespace {

constexpr std::string_view kToolName = "brenlow-log";

// The options a built-in command takes, as read from its arguments.
struct CommandOptions {
    // A value that was not given leaves that side of the period open; the commands pass an empty
    // text to the log for it.
    std::optional<int> days;
    std::optional<std::chrono::local_days> since;
    std::optional<std::chrono::local_days> until;
    bool spots = false;
    CsvOptions csv;
};

// Reads the options `allowed` (a list such as "--days") from the command's arguments; false
// after reporting a usage error.
bool readOptions(LogCommandContext& c, std::initializer_list<std::string_view> allowed,
                 CommandOptions& o, int& status) {
    return readLogOptions(
        c, allowed, {"--spots", "--raw", "--utc"},
        [&o](std::string_view name, std::string_view value) -> std::string {
            // The conditional picks the field itself, not a copy, so the assignment sets the right
            // flag. The three switches are named for every command, but one that is missing from
            // `allowed` is refused before it gets here: `stats --utc` is an unknown option.
            if (name == "--spots" || name == "--raw" || name == "--utc") {
                (name == "--spots" ? o.spots : name == "--raw" ? o.csv.raw : o.csv.utc) = true;
                return {};
            }
            if (name == "--days") {
                // The length is checked first, so a value of seven characters is refused even when
                // leading zeros make it small.
                o.days = value.size() <= 6 ? wholeNumber(value, 1, 999999) : std::nullopt;
                return o.days ? "" : "--days must be a whole number of days, 1 or more";
            }
            return takeLogDate(name, value, name == "--since" ? o.since : o.until);
        },
        status);
}

// The first day of the last `days` days, today (by the machine's clock) included.
std::chrono::local_days firstOfLastDays(int days) {
    // Today counts as one of the days, hence days - 1: on 2024-05-10, 7 days start at 2024-05-04
    // and 1 day is today alone.
    const auto today = std::chrono::floor<std::chrono::days>(SystemClock().now());
    return today - std::chrono::days(days - 1);
}

// Builds a bound in the form of the log's own times. The queries for receptions, spots, openings
// and daily bests take this form, while dailyStats and squareDays are given the bare date.
std::string dayStart(std::chrono::local_days day) {
    return logDateText(day) + " 00:00:00";
}

void appendNumber(std::string& out, int64_t value) {
    out += std::to_string(value);
}

// Degrees to the micro-degree (finer than a position report's 1/10000 minute), written short.
void appendDegrees(std::string& out, double degrees) {
    // 52.37216666 is scaled to 52372166.66, rounded to 52372167 and written as 52.372167.
    appendJsonNumber(out, std::round(degrees * 1e6) / 1e6);
}

// ---- records ---------------------------------------------------------------------------

void printRecord(std::ostream& out, std::string_view date, const LoggedReception& r) {
    std::string mmsi;
    formatMmsiText(static_cast<int32_t>(r.mmsi), mmsi);
    char line[160];
    // The nautical miles are worked out from a 32-bit number, so the log's 64-bit distance is
    // clamped into that range instead of wrapping round. The kilometre column prints the full
    // value.
    const auto km = static_cast<int32_t>(std::clamp<int64_t>(r.km, INT32_MIN, INT32_MAX));
    // The precision in %-10.10s stops the read after ten characters, which matters because a
    // string_view need not end in a zero byte. The name is streamed after the line, outside the
    // buffer, so a long one is not cut off.
    std::snprintf(line, sizeof line, "%-10.10s  %5lld  %5d  %-9s  %-8s  %5.1f  %-9s  ", date.data(),
                  static_cast<long long>(r.km), nauticalMiles(km), mmsi.c_str(), r.locator.c_str(),
                  r.bearing, r.direct() ? "direct" : "confirmed");
    out << line << r.name << '\n';
}

// A day prints one or two lines. With a best of 900 km through a repeater and a direct one of 400
// km both appear; when the best was itself direct, it stands for both and is printed once.
void printDay(std::ostream& out, std::string_view date, const DayBest& day) {
    if (day.confirmed) {
        printRecord(out, date, *day.confirmed);
    }
    // The best direct one too, when the day's best came through a repeater.
    if (day.direct && (!day.confirmed || !day.confirmed->direct())) {
        printRecord(out, date, *day.direct);
    }
}

constexpr std::string_view kRecordsHeader =
    "date           km     NM  MMSI       locator   bearing  kind       name\n";

int runRecords(LogCommandContext& c) {
    CommandOptions o;
    int status = 0;
    if (!readOptions(c, {"--days"}, o, status)) {
        return status;
    }
    // An empty start asks for all days.
    const std::string from = o.days ? dayStart(firstOfLastDays(*o.days)) : std::string();
    const std::vector<DayBest> days = c.log.bestPerDay(from, "");
    c.out << kRecordsHeader;
    for (const DayBest& day : days) {
        printDay(c.out, day.date, day);
    }
    if (days.empty()) {
        // This speaks for the chosen days; the best of all time can still follow it, as that is
        // searched for separately.
        c.out << "(no confirmed DX" << (o.days ? " in these days" : "") << ")\n";
    }
    // Of all time: the farthest of every day's best, the earlier of equals.
    DayBest best;
    // Searches the whole log again, whatever --days says. The days come newest first, so >= lets
    // an older day replace a newer one of equal distance: with 812 km on both 10 May and 3 May, 3
    // May is kept.
    for (const DayBest& day : c.log.bestPerDay("", "")) {
        if (day.confirmed && (!best.confirmed || day.confirmed->km >= best.confirmed->km)) {
            best.confirmed = day.confirmed;
        }
        if (day.direct && (!best.direct || day.direct->km >= best.direct->km)) {
            best.direct = day.direct;
        }
    }
    if (best.confirmed) {
        c.out << "\nbest of all time:\n" << kRecordsHeader;
        printDay(c.out, best.confirmed->time.substr(0, 10), best);
    }
    return 0;
}

// ---- export ----------------------------------------------------------------------------

int runExport(LogCommandContext& c) {
    CommandOptions o;
    int status = 0;
    if (!readOptions(c, {"--since", "--until", "--spots", "--raw", "--utc"}, o, status)) {
        return status;
    }
    // Without --since the text is empty and the export begins at the start of the log.
    const std::string from = o.since ? dayStart(*o.since) : std::string();
    // --until names the last day exported.
    const std::string until = o.until ? dayStart(*o.until + std::chrono::days(1)) : std::string();
    // One buffer is cleared and refilled for each row, so its memory is reused. Rows are written
    // as the log delivers them and are not collected first, so a long export doesn't grow in
    // memory.
    std::string record;
    if (o.spots) {
        c.out << kSpotCsvHeader << "\r\n";
        c.log.forEachSpot(from, until, [&](const LoggedSpot& s) {
            record.clear();
            appendCsvTime(record, s.time, o.csv);
            record += ',';
            // The datagram goes through the CSV quoting, since its commas would otherwise split it
            // into several columns.
            appendCsvField(record, s.datagram, o.csv);
            record += s.sent ? ",1\r\n" : ",0\r\n";
            c.out << record;
        });
        return 0;
    }
    c.out << kReceptionCsvHeader << "\r\n";
    c.log.forEachReception(from, until, [&](const LoggedReception& r) {
        record.clear();
        appendReceptionCsv(record, r, o.csv);
        record += "\r\n";
        c.out << record;
    });
    return 0;
}

// ---- stats -----------------------------------------------------------------------------

int runStats(LogCommandContext& c) {
    CommandOptions o;
    int status = 0;
    if (!readOptions(c, {"--days"}, o, status)) {
        return status;
    }
    const std::string from = o.days ? logDateText(firstOfLastDays(*o.days)) : std::string();
    c.out << "date        datagrams  positions       DX   spots  farthest km\n";
    for (const DayCounts& d : c.log.dailyStats(from, "")) {
        char line[160];
        // A negative distance marks a day with no DX and prints as "-". The temporary strings
        // whose c_str() is passed live until the end of this statement, so they hold while
        // snprintf reads them.
        std::snprintf(line, sizeof line, "%s  %9lld  %9lld  %7lld  %6lld  %11s\n",
                      logDateText(d.day).c_str(), static_cast<long long>(d.datagrams),
                      static_cast<long long>(d.positions), static_cast<long long>(d.dx),
                      static_cast<long long>(d.spots),
                      d.farthestKm < 0 ? "-" : std::to_string(d.farthestKm).c_str());
        c.out << line;
    }
    return 0;
}

// ---- squares ---------------------------------------------------------------------------

void printSquareDay(std::ostream& out, const SquareTally& t) {
    char line[160];
    std::snprintf(line, sizeof line, "%s  %6lld  %7lld  %11lld  %7lld\n",
                  logDateText(t.day).c_str(), static_cast<long long>(t.fields),
                  static_cast<long long>(t.squares), static_cast<long long>(t.newSquares),
                  static_cast<long long>(t.receptions));
    out << line;
}

constexpr std::string_view kSquareDaysHeader =
    "date        fields  squares  new squares       DX\n";

// Prints two separate things: the list of squares, which covers the whole log whatever the options
// say, and tallies of fields and squares. --since and --until affect the tallies alone.
int runSquares(LogCommandContext& c) {
    CommandOptions o;
    int status = 0;
    if (!readOptions(c, {"--since", "--until"}, o, status)) {
        return status;
    }
    c.out << "square  first heard               DX  best km  best MMSI\n";
    const std::vector<LoggedSquare> squares = c.log.squares();
    for (const LoggedSquare& sq : squares) {
        std::string mmsi;
        formatMmsiText(static_cast<int32_t>(sq.bestMmsi), mmsi);
        char line[160];
        std::snprintf(line, sizeof line, "%-6.6s  %-19.19s  %7lld  %7lld  %s\n", sq.square.c_str(),
                      sq.firstTime.c_str(), static_cast<long long>(sq.count),
                      static_cast<long long>(sq.bestKm), mmsi.c_str());
        c.out << line;
    }
    if (squares.empty()) {
        c.out << "(no grid square with a confirmed DX)\n";
    }
    const SquareTally all = c.log.squareTally();
    c.out << "\nall time: " << all.fields << " fields, " << all.squares << " squares, "
          << all.receptions << " DX\n";
    // One of the two dates is enough; the other side then stays open. With either, the table per
    // day replaces the line for today.
    if (o.since || o.until) {
        // --until names the last day shown.
        const std::string from = o.since ? logDateText(*o.since) : std::string();
        const std::string until =
            o.until ? logDateText(*o.until + std::chrono::days(1)) : std::string();
        c.out << '\n' << kSquareDaysHeader;
        for (const SquareTally& day : c.log.squareDays(from, until)) {
            printSquareDay(c.out, day);
        }
        return 0;
    }
    // Today is asked for as the range from today to tomorrow, the same form in which --until is
    // moved on by a day above.
    const auto today = std::chrono::floor<std::chrono::days>(SystemClock().now());
    const std::vector<SquareTally> days =
        c.log.squareDays(logDateText(today), logDateText(today + std::chrono::days(1)));
    // A day with nothing logged may have no row, so a tally that holds just the date takes its
    // place and the line for today is printed all the same.
    const SquareTally t = days.empty() ? SquareTally{today} : days.front();
    c.out << "today (" << logDateText(today) << "): " << t.fields << " fields, " << t.squares
          << " squares (" << t.newSquares << " new), " << t.receptions << " DX\n";
    return 0;
}

// ---- openings --------------------------------------------------------------------------

int runOpenings(LogCommandContext& c) {
    CommandOptions o;
    int status = 0;
    if (!readOptions(c, {"--since", "--until"}, o, status)) {
        return status;
    }
    const std::string from = o.since ? dayStart(*o.since) : std::string();
    // --until names the last day listed.
    const std::string until = o.until ? dayStart(*o.until + std::chrono::days(1)) : std::string();
    // The query wants a limit on the number of rows; the largest possible value means all openings
    // of the period are listed.
    const std::vector<OpeningRow> openings =
        c.log.openings(from, until, std::numeric_limits<std::size_t>::max());
    c.out << "start                end                  sector         peak km  usual km  ratio"
             "  ships\n";
    for (const OpeningRow& row : openings) {
        const std::string sector = sectorText(row.sector);
        // An opening that has not ended has no end time and shows "open" in that column.
        const std::string end = row.end ? logTimeText(*row.end) : std::string("open");
        // The cast comes before the division, so 750 km against a usual 300 gives 2.5 and not 2. A
        // usual range of 0 is kept out of the division.
        const std::string ratio =
            ratioText(row.usualKm > 0 ? static_cast<double>(row.peakKm) / row.usualKm : 0);
        char line[200];
        std::snprintf(line, sizeof line, "%-19s  %-19s  %-13s  %7d  %8d  %5s  %5d\n",
                      logTimeText(row.start).c_str(), end.c_str(), sector.c_str(), row.peakKm,
                      row.usualKm, ratio.c_str(), row.ships);
        c.out << line;
    }
    if (openings.empty()) {
        c.out << "(no openings" << (o.since || o.until ? " in these days" : "") << ")\n";
    }
    return 0;
}

constexpr LogCommand kCommands[] = {
    {"records", "records [--days N]",
     "the best confirmed DX of each day (and the best direct one), newest first, and the best "
     "of all time",
     runRecords},
    {"export", "export [--since YYYY-MM-DD] [--until YYYY-MM-DD] [--spots] [--utc] [--raw]",
     "the receptions (or the spots) as CSV with a header line", runExport},
    {"stats", "stats [--days N]",
     "per day: datagrams handled, positions, DX receptions, spots, farthest km", runStats},
    {"squares", "squares [--since YYYY-MM-DD] [--until YYYY-MM-DD]",
     "the grid squares with a DX (first heard, DX, best km) and the tally of fields and "
     "squares, of all time and today or per day",
     runSquares},
    {"openings", "openings [--since YYYY-MM-DD] [--until YYYY-MM-DD]",
     "the openings (DX far beyond a sector's usual range), newest first", runOpenings},
    // `plot` comes from the program's main where the map library is built.
};

// A view, not a copy: the caller's array must last as long as the run. It is shared by the whole
// process because logUsageError has no other way to learn of these commands.
std::span<const LogCommand> extra;  // the main's commands, for the usage text

// The built-in commands, then the main's.
template <class F>
void forEachCommand(const F& f) {
    // The table is turned into a span by hand so that both items of the list have one type.
    // Lookup, usage and help all go through this walk, so a command added to either source appears
    // in all three.
    for (const auto& list : {std::span<const LogCommand>(kCommands), extra}) {
        for (const LogCommand& command : list) {
            f(command);
        }
    }
}

std::string usageText() {
    std::string text = "usage: brenlow-log [--db FILE] COMMAND [OPTIONS]\n";
    forEachCommand([&text](const LogCommand& command) {
        text += "       brenlow-log [--db FILE] ";
        text += command.usage;
        text += '\n';
    });
    text += "       brenlow-log --version | --help\n";
    return text;
}

std::string helpText(const std::string& defaultDb) {
    std::string text = usageText();
    text += "\nThe station log that brenlow writes, from the command line.\n\ncommands:\n";
    forEachCommand([&text](const LogCommand& command) {
        text += "  ";
        text += command.name;
        // Pads the name to ten characters so the help texts line up: "stats" gets 5 spaces and
        // "openings" 2. The min keeps the subtraction from wrapping below zero, and a name of nine
        // or more characters still gets one space.
        text += std::string(10 - std::min<std::size_t>(command.name.size(), 9), ' ');
        text += command.help;
        text += '\n';
    });
    text += "\n--db FILE   the log to read (default " + defaultDb +
            "); it is opened read-only and never created\n"
            "--days N    the last N days, today included\n"
            "--since, --until   the first and the last day, both included\n"
            "--utc       export times in UTC (default: local time with its UTC offset)\n"
            "--raw       export text exactly as heard (default: a ' before a text that a\n"
            "            spreadsheet would run as a formula: one that begins with =, +, -, @,\n"
            "            TAB or CR)\n";
    return text;
}

}  // namespace

// Prints the message with the full usage and returns the exit status for a usage error, so callers
// can report and return in one statement.
int logUsageError(std::ostream& err, std::string_view message) {
    err << kToolName << ": " << message << '\n' << usageText();
    return 2;
}

// Accepts `--name value` and `--name=value`. Names are checked here, values by `take`, which
// stores a value and returns an empty text, or returns the error to print. A name must be in
// `allowed` even if it is a switch; `switches` just says which names come without a value.
// `status` is written on failure alone, so callers set it to 0 first. Reading stops at the first
// error, with earlier options already stored.
bool readLogOptions(
    LogCommandContext& c, std::initializer_list<std::string_view> allowed,
    std::initializer_list<std::string_view> switches,
    const std::function<std::string(std::string_view name, std::string_view value)>& take,
    int& status) {
    const auto fail = [&](const std::string& message) {
        status = logUsageError(c.err, message);
        return false;
    };
    for (std::size_t i = 0; i < c.args.size(); ++i) {
        std::string_view arg = c.args[i];
        std::optional<std::string_view> value;
        // The split is at the first =, so a value may contain more of them: "--out=a=b.png" gives
        // --out and "a=b.png". An argument without the leading -- is left whole for the error
        // message.
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string_view::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        if (std::find(allowed.begin(), allowed.end(), arg) == allowed.end()) {
            return fail(arg.starts_with("--") ? "unknown option " + std::string(arg)
                                              : "unexpected argument " + std::string(arg));
        }
        const bool isSwitch = std::find(switches.begin(), switches.end(), arg) != switches.end();
        if (isSwitch && value) {
            return fail(std::string(arg) + " takes no value");
        }
        // An empty value written as "--days=" counts as given and is left to `take` to judge.
        // Otherwise the next argument is the value, whatever it looks like, and ++i keeps the loop
        // from reading it again as an option.
        if (!isSwitch && !value) {
            if (i + 1 >= c.args.size()) {
                return fail(std::string(arg) + " needs a value");
            }
            value = c.args[++i];
        }
        if (const std::string error = take(arg, value.value_or(std::string_view()));
            !error.empty()) {
            return fail(error);
        }
    }
    return true;
}

std::optional<int> wholeNumber(std::string_view text, int least, int most) {
    // Seven digits make at most 9999999, which fits an int, so the sum below can't overflow and
    // the range is tested once at the end. Signs, spaces and decimal points are refused as
    // non-digits; leading zeros pass, so "007" is 7.
    if (text.empty() || text.size() > 7) {
        return std::nullopt;
    }
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    return n >= least && n <= most ? std::optional<int>(n) : std::nullopt;
}

std::string takeLogDate(std::string_view name, std::string_view value,
                        std::optional<std::chrono::local_days>& day) {
    // The day is assigned before it is tested, so a bad date also clears one given earlier.
    day = parseLogDate(value);
    return day ? "" : std::string(name) + " must be a date YYYY-MM-DD";
}

void appendCsvField(std::string& out, std::string_view field, const CsvOptions& options) {
    // A spreadsheet runs a cell that begins so as a formula.
    const bool guarded = !options.raw && !field.empty() &&
                         std::string_view("=+-@\t\r").find(field.front()) != std::string_view::npos;
    // A field with no comma, quote or line break goes out as it is, apart from the apostrophe:
    // =1+2 becomes '=1+2.
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        if (guarded) {
            out += '\'';
        }
        out += field;
        return;
    }
    // The apostrophe goes inside the quotes, because a CSV reader removes them and it must then be
    // the first character of the cell. Quotes in the text are doubled: =A,"B" becomes "'=A,""B""".
    out += '"';
    if (guarded) {
        out += '\'';
    }
    for (char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

void appendCsvTime(std::string& out, std::string_view logTime, const CsvOptions& options) {
    const auto t = parseLogTime(logTime);
    // A time that can't be parsed is exported as the log has it, so the row keeps its columns.
    if (!t) {
        appendCsvField(out, logTime, options);
        return;
    }
    // The local time is counted in seconds as if it were UTC, so taking away the offset gives the
    // UTC clock: 14:30:00 at an offset of 7200 becomes 12:30:00. Flooring drops fractions of a
    // second.
    const int64_t local = std::chrono::floor<std::chrono::seconds>(*t).time_since_epoch().count();
    const int64_t offset = utcOffsetSeconds(*t);
    const int64_t shown = options.utc ? local - offset : local;
    const std::string text = logTimeText(LocalTime(std::chrono::seconds(shown)));
    // The first ten characters are the date and the eight from position 11 the time; the space
    // between them at position 10 is replaced by the T.
    out.append(text, 0, 10);
    out += 'T';
    out.append(text, 11, 8);
    if (options.utc) {
        out += 'Z';
        return;
    }
    appendUtcOffset(out, offset);
}

// Appends one row without its line end, which runExport adds. The order of the columns must stay
// in step with kReceptionCsvHeader, as nothing here ties the two together.
void appendReceptionCsv(std::string& out, const LoggedReception& r, const CsvOptions& options) {
    appendCsvTime(out, r.time, options);
    out += ',';
    appendNumber(out, r.mmsi);
    out += ',';
    appendCsvField(out, r.name, options);
    out += ',';
    appendNumber(out, r.type);
    out += ',';
    appendNumber(out, r.repeat);
    out += ',';
    appendCsvField(out, loggedChannel(r.channel), options);
    out += ',';
    appendDegrees(out, r.lat);
    out += ',';
    // Numbers skip appendCsvField, so a western longitude keeps its plain minus sign and isn't
    // given the apostrophe that a text beginning with - would get.
    appendDegrees(out, r.lon);
    out += ',';
    appendCsvField(out, r.locator, options);
    out += ',';
    appendNumber(out, r.km);
    out += ',';
    appendJsonFixed(out, r.bearing, 1);
    out += ',';
    appendCsvField(out, r.mark, options);
    out += r.spotted ? ",1" : ",0";
}

int runBrenlowLog(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err,
                  const std::string& defaultDb, std::span<const LogCommand> extraCommands) {
    // Set before the arguments are read, since any error below prints the usage with these
    // commands in it.
    extra = extraCommands;
    std::string db = defaultDb;
    std::size_t i = 0;
    // Stops at the first argument without a leading --, which is the command's name. What follows
    // belongs to the command, so --db has to come before it: after `records` it would be an
    // unknown option.
    for (; i < args.size() && args[i].starts_with("--"); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--version") {
            out << kToolName << ' ' << programVersionText() << '\n';
            return 0;
        }
        if (arg == "--help") {
            out << helpText(defaultDb);
            return 0;
        }
        if (arg == "--db" || arg.starts_with("--db=")) {
            if (arg == "--db" && i + 1 >= args.size()) {
                return logUsageError(err, "--db needs a value");
            }
            // Skips the five characters of "--db=" or takes the next argument. When --db is
            // repeated, the last one counts.
            db = arg == "--db" ? std::string(args[++i]) : std::string(arg.substr(5));
            continue;
        }
        return logUsageError(err, "unknown option " + std::string(arg));
    }
    if (i >= args.size()) {
        return logUsageError(err, "a command is required");
    }
    const std::string_view name = args[i];
    const LogCommand* command = nullptr;
    forEachCommand([&](const LogCommand& c) {
        if (c.name == name) {
            // The walk doesn't stop at a match, so with two commands of one name the later is
            // taken, and the caller's come after the built-in ones.
            command = &c;
        }
    });
    if (command == nullptr) {
        return logUsageError(err, "unknown command " + std::string(name));
    }
    // A missing file is an error: opening it must never create an empty log.
    struct stat status {};
    if (::stat(db.c_str(), &status) != 0) {
        err << kToolName << ": cannot open " << db << ": " << std::strerror(errno) << '\n';
        return 2;
    }
    try {
        const auto log = StationLog::openReadOnly(db);
        // The context refers to `log`, `db` and the streams rather than owning them; they outlive
        // it, as the command runs inside this block. Its arguments start after the command's name.
        LogCommandContext context{
            *log, db, {args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end()}, out, err};
        return command->run(context);
    } catch (const SqliteError& e) {
        // Reached when the opening fails and also when a query fails while a command runs, so part
        // of the output may already be written; the status of 2 tells a script not to rely on it.
        err << kToolName << ": cannot read " << db << ": " << e.what() << '\n';
        return 2;
    }
}

}  // namespace brenlow
