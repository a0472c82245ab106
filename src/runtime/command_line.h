#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/station_options.h"
#include "outputs/event_log.h"
#include "settings/feed_settings.h"

namespace brenlow {

// What the command line of `brenlow` asks for.
struct CommandLine {
    bool headless = false;
    bool json = false;
    // --config-dir: the data folder itself (config.ini, Trace.txt...), absolute; "" for the
    // usual one under $XDG_CONFIG_HOME.
    std::string dataFolder;
    // Station settings to enter once start-up has read config.ini, in the order given.
    std::vector<std::pair<const StationOption*, std::string>> settings;
    // --tcp, --serial, --forward: in place of config.ini's TcpSource, SerialSource, Forward.
    FeedTexts feeds;
    // --no-spots: everything as usual, but no spot datagram leaves; for this run only.
    bool noSpots = false;
    // --events: the event tags printed, as bits of kEventTags.
    unsigned eventTags = kEveryEventTag;
    // --http ADDR:PORT, or "" for --no-http; nothing when neither is given.
    std::optional<std::string> http;
};

// One option of `brenlow`. A new option is one more row.
struct ProgramOption {
    std::string_view name;
    std::string_view valueName;  // "" for a switch, which takes no value
    std::string_view help;
    bool headlessOnly = true;
    // Takes the value into `line`; the reason when it will not do, else "".
    std::function<std::string(CommandLine& line, std::string_view value)> take;
};

// Every option but --version and --help, in the order the help lists them.
std::span<const ProgramOption> programOptions();

// The text of `brenlow --help`.
std::string usageText();

// The command line without the program name. Options may be written "--name value" or
// "--name=value". Without --headless, what is not an option here is left to the toolkit.
// On a usage error returns nothing and sets `error` to a one-line reason that names the
// option.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string_view>& args,
                                            std::string& error);

}  // namespace brenlow
