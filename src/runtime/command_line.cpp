/*
 * Turns the program's arguments into a CommandLine through one table of options, and writes the
 * help from that same table. buildOptions makes the table once; findOption looks names up in it
 * and usageText lists it, so one row is enough to have an option both parsed and explained.
 * parseCommandLine walks the arguments and hands each value to its row's take, which stores it in
 * the CommandLine or returns a reason for refusing it. Rules that depend on --headless are checked
 * after the walk, so the order of the options does not matter.
 */
#include "runtime/command_line.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#ifdef BRENLOW_WITH_WEB
#include "web/web_server.h"
#endif

namespace brenlow {
namespace {

// Makes the path absolute against the current folder, without asking whether it exists. From
// /home/u, "./data/" becomes "/home/u/./data/", then "/home/u/data/", and is stored as
// "/home/u/data".
std::string folderOption(CommandLine& line, std::string_view value) {
    // "--config-dir=" arrives here as an empty value. It must be refused, since an empty
    // dataFolder means the usual folder.
    if (value.empty()) {
        return "needs a folder";
    }
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(std::string(value), error);
    if (error) {
        return std::string(value) + ": " + error.message();
    }
    // The folder is named in messages and in the trace: no "/./" or trailing "/".
    line.dataFolder = folder.lexically_normal().string();
    // The size check keeps the root folder "/" from being shortened to "", which would mean the
    // usual folder.
    while (line.dataFolder.size() > 1 && line.dataFolder.back() == '/') {
        line.dataFolder.pop_back();
    }
    return {};
}

// A feed's value, checked as its config.ini key is; the reason without the option's name.
std::string feedOption(std::optional<std::string> FeedTexts::*slot, std::string_view name,
                       CommandLine& line, std::string_view value) {
    // Only this one slot is filled, so the check judges this value apart from the other feeds.
    // line.feeds is not touched until the value has passed.
    FeedTexts one;
    one.*slot = std::string(value);
    std::vector<std::string> errors;
    parseFeedSettings(one, kFeedOptions, errors);
    if (!errors.empty()) {
        std::string reason = errors.front();
        // parseCommandLine puts the option's name before every refusal, so a name already there is
        // cut off: "NAME: reason" comes back as "reason" and the user reads the name once.
        const std::string prefix = std::string(name) + ": ";
        return reason.starts_with(prefix) ? reason.substr(prefix.size()) : reason;
    }
    line.feeds.*slot = std::string(value);
    return {};
}

// The order of the rows is the order of the help. The station options must stay last, because the
// closing words of usageText describe everything from the first of them on as saved window
// settings.
std::vector<ProgramOption> buildOptions() {
    std::vector<ProgramOption> options = {
        {"--headless", "",
         "run without a window: monitor the UDP port and print the window's events on "
         "standard output until SIGINT, SIGTERM or SIGHUP",
         false,
         [](CommandLine& line, std::string_view) {
             line.headless = true;
             return std::string();
         }},
        {"--json", "", "each event as one JSON object a line", true,
         [](CommandLine& line, std::string_view) {
             line.json = true;
             return std::string();
         }},
        {"--events", "TAG,...",
         "print only these events: RAW, DX, SPOT, SPOTS, BEST, COUNT, OPENING (all of them unless "
         "given; DX,SPOT,SPOTS,BEST,COUNT,OPENING leaves out a line per datagram)",
         true,
         [](CommandLine& line, std::string_view value) {
             std::string error;
             const auto tags = parseEventTags(value, error);
             // The 0 stands in only when no tags came back. With a reason in error,
             // parseCommandLine drops the whole CommandLine, so that 0 is not used.
             line.eventTags = tags.value_or(0);
             return error;
         }},
        {"--no-spots", "",
         "send no spots, for this run only: everything else goes on as usual, and each spot "
         "is shown, logged and printed as not sent",
         true,
         [](CommandLine& line, std::string_view) {
             line.noSpots = true;
             return std::string();
         }},
        {"--config-dir", "DIR",
         "use DIR as the data folder (config.ini, Trace.txt) instead of "
         "$XDG_CONFIG_HOME/Brenlow or ~/.config/Brenlow; made when missing, in a folder that "
         "exists",
         true, folderOption},
#ifdef BRENLOW_WITH_WEB
        {"--http", "ADDR:PORT",
         "serve the web page there (default 127.0.0.1:8158; 0.0.0.0:8158 opens it to the "
         "local network); saved",
         true,
         [](CommandLine& line, std::string_view value) {
             // The address is only checked here. Its text is what is kept, and serveWebPage parses
             // it again.
             if (!parseListenAddress(value)) {
                 return std::string("takes ADDR:PORT, such as 127.0.0.1:8158");
             }
             line.http = std::string(value);
             return std::string();
         }},
        {"--no-http", "", "serve no web page; saved", true,
         [](CommandLine& line, std::string_view) {
             // An empty string that is present differs from no value at all: serveWebPage saves it
             // as "off", whereas nullopt leaves the choice to config.ini. If --http and --no-http
             // are both given, the later one wins.
             line.http = std::string();
             return std::string();
         }},
#endif
        {"--tcp", "HOST:PORT",
         "read sentences from a decoder's TCP server (in place of config.ini's TcpSource)", true,
         [](CommandLine& line, std::string_view value) {
             return feedOption(&FeedTexts::tcpSource, kFeedOptions.tcpSource, line, value);
         }},
        {"--serial", "DEVICE[:BAUD]",
         "read sentences from a serial receiver, 38400 baud unless given (in place of "
         "SerialSource)",
         true,
         [](CommandLine& line, std::string_view value) {
             return feedOption(&FeedTexts::serialSource, kFeedOptions.serialSource, line, value);
         }},
        {"--forward", "HOST:PORT[,...]",
         "send every sentence on, unchanged, by UDP to up to 8 places (in place of Forward)", true,
         [](CommandLine& line, std::string_view value) {
             return feedOption(&FeedTexts::forward, kFeedOptions.forward, line, value);
         }},
    };
    // Each row keeps a reference to its station option, and line.settings keeps the option's
    // address, so the options must outlive both the table and every CommandLine.
    for (const StationOption& station : stationOptions()) {
        options.push_back({station.name, station.valueName, station.help, true,
                           [&station](CommandLine& line, std::string_view value) {
                               // An option without a refusal function takes any value. A repeated
                               // option is appended, not replaced, so both entries are kept in the
                               // order given.
                               std::string refusal =
                                   station.refusal ? station.refusal(value) : std::string();
                               if (refusal.empty()) {
                                   line.settings.emplace_back(&station, value);
                               }
                               return refusal;
                           }});
    }
    return options;
}

// Names must match in full; there are no abbreviations. --version and --help have no row, so they
// are not found here.
const ProgramOption* findOption(std::string_view name) {
    for (const ProgramOption& option : programOptions()) {
        if (option.name == name) {
            return &option;
        }
    }
    return nullptr;
}

}  // namespace

std::span<const ProgramOption> programOptions() {
    // Built at the first call and not changed afterwards, so the span and the row pointers from
    // findOption stay valid.
    static const std::vector<ProgramOption> options = buildOptions();
    return options;
}

std::string usageText() {
    std::string text =
        "Usage: brenlow [--headless [OPTION...]] [--version] [--help]\n"
        "Without --headless, brenlow opens its window.\n";
    auto row = [&text](std::string_view name, std::string_view valueName, std::string_view help) {
        // Appended piece by piece: GCC 12 at -O3 gives a false -Wrestrict for a literal put
        // before a temporary string.
        std::string left = "  ";
        left += name;
        if (!valueName.empty()) {
            left += ' ';
            left += valueName;
        }
        // Help in a column of its own, broken at blanks to fit 80 columns.
        constexpr std::size_t kHelpColumn = 22;
        // Leaves 58 characters for the help beside the 22 of the name column.
        constexpr std::size_t kWidth = 80 - kHelpColumn;
        // "  --serial DEVICE[:BAUD]" has 24 characters, so it gets a line of its own and its help
        // starts on the next. Without this, the resize below would cut the name short. A left side
        // of 21 still leaves one blank before the help.
        if (left.size() >= kHelpColumn) {
            text += left + "\n";
            left.clear();
        }
        while (!help.empty()) {
            std::size_t cut = help.size();
            if (cut > kWidth) {
                // The last blank at index 58 or before ends the line, so a piece has at most 58
                // characters. With no usable blank the text is cut at 58, which also makes sure
                // that each pass removes something and the loop ends.
                cut = help.rfind(' ', kWidth);
                cut = cut == help.npos || cut == 0 ? kWidth : cut;
            }
            // Pads the name on the first line. On later lines left is empty, so this makes the
            // whole margin of 22 blanks.
            left.resize(kHelpColumn, ' ');
            text += left + std::string(help.substr(0, cut)) + "\n";
            left.clear();
            help.remove_prefix(cut);
            // Drops the blank the line was broken at, so that the next line starts exactly in the
            // help column.
            while (help.starts_with(' ')) {
                help.remove_prefix(1);
            }
        }
    };
    for (const ProgramOption& option : programOptions()) {
        row(option.name, option.valueName, option.help);
    }
    row("--version", "", "print the version and exit");
    row("--help", "", "print this help and exit");
    text +=
        "The options from --callsign on are the window's settings: each is checked as the\n"
        "window checks it, saved to config.ini as the window saves it (so the next start\n"
        "needs it no more) and used at once.\n";
    return text;
}

// The first mistake in the walk ends it. On success error is left as it was.
std::optional<CommandLine> parseCommandLine(const std::vector<std::string_view>& args,
                                            std::string& error) {
    CommandLine line;
    std::vector<std::string_view> unknown;
    const ProgramOption* headlessOnly = nullptr;
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view name = args[i];
        std::optional<std::string_view> value;
        // Splits at the first "=" only: "--name=a=b" gives the value "a=b". The value is taken
        // before name is shortened, since both are cut from the same view.
        if (const auto eq = name.find('='); name.starts_with("--") && eq != name.npos) {
            value = name.substr(eq + 1);
            name = name.substr(0, eq);
        }
        const ProgramOption* option = findOption(name);
        if (option == nullptr) {
            // The whole argument is kept as written. A separate value after an unknown option is
            // looked up as an argument of its own.
            unknown.push_back(args[i]);
            continue;
        }
        // A switch refuses even "--json=", where the value is present but empty.
        if (option->valueName.empty() && value) {
            error = std::string(name) + " takes no value";
            return std::nullopt;
        }
        if (!option->valueName.empty() && !value) {
            if (i + 1 >= args.size()) {
                error =
                    std::string(name) + " needs a value (" + std::string(option->valueName) + ")";
                return std::nullopt;
            }
            // The next argument is taken as the value whatever it looks like, even when it begins
            // with "--". Moving i on keeps it from being read as an option too.
            value = args[++i];
        }
        if (std::string refusal = option->take(line, value.value_or("")); !refusal.empty()) {
            error = std::string(name) + ": " + refusal;
            return std::nullopt;
        }
        // Remembers the first such option, so that the message below names the one the user wrote
        // first.
        if (option->headlessOnly && headlessOnly == nullptr) {
            headlessOnly = option;
        }
    }
    // Can only be judged here, since --headless may come after the options that need it.
    if (!line.headless && headlessOnly != nullptr) {
        error = std::string(headlessOnly->name) + " goes with --headless";
        return std::nullopt;
    }
    // Without a window there are no toolkit options, so anything else is a mistake.
    if (line.headless && !unknown.empty()) {
        error = "unknown option " + std::string(unknown.front());
        return std::nullopt;
    }
    return line;
}

}  // namespace brenlow
