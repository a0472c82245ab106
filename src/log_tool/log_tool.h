#pragma once

#include <chrono>
#include <functional>
#include <initializer_list>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "station_log/station_log.h"

namespace brenlow {

// What a command of brenlow-log gets: the log, opened read-only, and its arguments after the
// command's name.
struct LogCommandContext {
    StationLog& log;
    std::string dbPath;
    std::vector<std::string_view> args;
    std::ostream& out;
    std::ostream& err;
};

// One command. `run` returns the exit status; it reports a usage error through
// logUsageError(). Commands that need more than the core (`plot`, with the map library) are
// handed in by the program's main.
struct LogCommand {
    std::string_view name;
    std::string_view usage;  // its line of the usage text, after "brenlow-log [--db FILE] "
    std::string_view help;   // what it does, one line
    int (*run)(LogCommandContext& context);
};

// "brenlow-log: <message>" and the usage text on the error stream; returns 2.
int logUsageError(std::ostream& err, std::string_view message);

// Reads a command's options, each "--name value" or "--name=value" and one of `allowed`;
// the `switches` among them take no value. `take` gets each option in turn (the value empty
// for a switch) and returns "" or a usage error. False after reporting a usage error.
bool readLogOptions(
    LogCommandContext& c, std::initializer_list<std::string_view> allowed,
    std::initializer_list<std::string_view> switches,
    const std::function<std::string(std::string_view name, std::string_view value)>& take,
    int& status);
// A whole number from `least` to `most`, digits only.
std::optional<int> wholeNumber(std::string_view text, int least, int most);
// Takes a --since or --until value into `day`; "" or the usage error.
std::string takeLogDate(std::string_view name, std::string_view value,
                        std::optional<std::chrono::local_days>& day);

// brenlow-log with its arguments (without the program name); `defaultDb` is the data folder's
// log. Returns the exit status: 0, or 2 for a usage error, a missing or unreadable file.
int runBrenlowLog(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err,
                  const std::string& defaultDb, std::span<const LogCommand> extraCommands = {});

// How the export writes its CSV: times in UTC instead of local time with its offset; text
// byte for byte instead of guarded against spreadsheet formulas.
struct CsvOptions {
    bool utc = false;
    bool raw = false;
};

// One CSV field as RFC 4180 writes it: quoted (with quotes doubled) when it holds a quote, a
// comma, a CR or an LF; unless raw, a ' before a field that begins with =, +, -, @, TAB or CR.
void appendCsvField(std::string& out, std::string_view field, const CsvOptions& options = {});
// A log time in ISO 8601: "2026-12-17T18:09:25+01:00" (the machine's zone as it stood then),
// or "2026-12-17T17:09:25Z" in UTC. A text that is no log time is written as a field.
void appendCsvTime(std::string& out, std::string_view logTime, const CsvOptions& options);
// A reception as a CSV record (without its line end), in the columns of kReceptionCsvHeader.
void appendReceptionCsv(std::string& out, const LoggedReception& r, const CsvOptions& options = {});
inline constexpr std::string_view kReceptionCsvHeader =
    "time,mmsi,name,type,repeat,channel,lat,lon,locator,km,bearing,mark,spotted";
inline constexpr std::string_view kSpotCsvHeader = "time,datagram,sent";

}  // namespace brenlow
