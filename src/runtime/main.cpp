/*
 * Reads the command line and hands the process over to one of two ways of running, with or without
 * a window. The arguments are walked twice: the first pass answers --version and --help and notes
 * --headless and --json; the second, strict pass runs just for --headless, where an unrecognised
 * option ends the program. Without --headless the arguments go on to the window, provided a
 * display or platform is named. A bad command line, a missing display or a failed write ends with
 * status 2.
 */
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <optional>
#include <string>

#include "app/version.h"
#include "runtime/headless.h"
#ifdef BRENLOW_WITH_WEB
#include "web/web_server.h"
#endif
#ifdef BRENLOW_WITH_GUI
#include "gui/window_program.h"
#endif

namespace {

// Without the web page no text is accepted, so --http with --headless then ends in main()'s
// message and status 2.
bool isListenAddress(const char* text) {
#ifdef BRENLOW_WITH_WEB
    return brenlow::parseListenAddress(text).has_value();
#else
    (void)text;
    return false;  // no web page in this build
#endif
}

constexpr const char* kUsage =
    "Usage: brenlow [--headless [--json] [--http ADDR:PORT | --no-http] [--tcp HOST:PORT]\n"
    "               [--serial DEVICE[:BAUD]] [--forward HOST:PORT[,HOST:PORT...]]] [--version]\n"
    "  --headless  run without a window: monitor the configured UDP port and print the\n"
    "              window's events on standard output until SIGINT, SIGTERM or SIGHUP\n"
    "  --json      with --headless: each event as one JSON object a line\n"
    "  --http ADDR:PORT  serve the web page there (default 127.0.0.1:8158; saved)\n"
    "  --no-http   serve no web page (saved)\n"
    "  --tcp, --serial, --forward  with --headless: in place of config.ini's TcpSource,\n"
    "              SerialSource and Forward\n"
    "  --version   print the version and exit\n";

#ifdef BRENLOW_WITH_GUI
// A variable that is set but empty counts as not set.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt would try its default platform and abort; without a display or a platform named there
// is nothing to try.
bool displayNamed(int argc, char** argv) {
    // The option may stand anywhere, with one dash or two. It is looked for before the environment
    // because a platform such as offscreen needs no display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            return true;
        }
    }
    return isSet("QT_QPA_PLATFORM") || isSet("DISPLAY") || isSet("WAYLAND_DISPLAY");
}
#else
constexpr const char* kNoWindow =
    "brenlow: this build has no window; brenlow --headless runs without one\n";
#endif

// --version and --help: exit status 2, with the reason, when the text could not be written.
int printed(const char* text) {
    // stdout is buffered, so a full disk may show only at the flush; the text counts as written
    // when both calls succeed.
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "brenlow: cannot write standard output: %s\n", std::strerror(errno));
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    bool headless = false;
    bool json = false;
    for (int i = 1; i < argc; ++i) {
        // Answered as soon as it is met, ahead of the checks below: "--json --version" prints the
        // version although --json alone is refused.
        if (std::strcmp(argv[i], "--version") == 0) {
            return printed(("brenlow " + brenlow::programVersionText() + "\n").c_str());
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            return printed(kUsage);
        }
        if (std::strcmp(argv[i], "--headless") == 0) {
            headless = true;
        }
        if (std::strcmp(argv[i], "--json") == 0) {
            json = true;
        }
    }
    // Tested after the loop because --json may come before --headless.
    if (json && !headless) {
        std::fprintf(stderr, "brenlow: --json goes with --headless\n%s", kUsage);
        return 2;
    }
    if (headless) {
        // No toolkit options here, so anything else is a mistake.
        std::optional<std::string> http;
        for (int i = 1; i < argc; ++i) {
            // The value is judged together with its option and stepped over by ++i, or the next
            // round would take it for an unknown option. A later --http or --no-http replaces an
            // earlier one.
            if (std::strcmp(argv[i], "--http") == 0 && i + 1 < argc &&
                isListenAddress(argv[i + 1])) {
                http = argv[++i];
                continue;
            }
            // Reached when the test above did not hold: --http came last, or its value is no
            // listen address.
            if (std::strcmp(argv[i], "--http") == 0) {
                std::fprintf(stderr, "brenlow: --http takes ADDR:PORT, such as 127.0.0.1:8158\n%s",
                             kUsage);
                return 2;
            }
            if (std::strcmp(argv[i], "--no-http") == 0) {
                http = "";
                continue;
            }
            // Steps over the option's value, whatever it is, so that the unknown-option test below
            // does not see it.
            if (brenlow::isFeedOption(argv[i]) && i + 1 < argc) {
                ++i;
                continue;
            }
            if (std::strcmp(argv[i], "--headless") != 0 && std::strcmp(argv[i], "--json") != 0 &&
                !brenlow::isFeedOption(argv[i])) {
                std::fprintf(stderr, "brenlow: unknown option %s\n%s", argv[i], kUsage);
                return 2;
            }
        }
        return brenlow::runHeadless(argc, argv, json, http);
    }
#ifdef BRENLOW_WITH_GUI
    if (!displayNamed(argc, argv)) {
        std::fputs(brenlow::kNoDisplayMessage, stderr);
        return 2;
    }
    return brenlow::runWindow(argc, argv);
#else
    std::fputs(kNoWindow, stderr);
    return 2;
#endif
}
