#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "app/version.h"
#include "runtime/command_line.h"
#include "runtime/headless.h"
#ifdef BRENLOW_WITH_GUI
#include "gui/window_program.h"
#endif

namespace {

#ifdef BRENLOW_WITH_GUI
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt would try its default platform and abort; without a display or a platform named there
// is nothing to try.
bool displayNamed(int argc, char** argv) {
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
    if (std::fputs(text, stdout) < 0 || std::fflush(stdout) != 0) {
        std::fprintf(stderr, "brenlow: cannot write standard output: %s\n", std::strerror(errno));
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    // Either answers whatever else the command line holds.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            return printed(("brenlow " + brenlow::programVersionText() + "\n").c_str());
        }
        if (std::strcmp(argv[i], "--help") == 0) {
            return printed(brenlow::usageText().c_str());
        }
    }
    std::string error;
    const auto line =
        brenlow::parseCommandLine(std::vector<std::string_view>(argv + 1, argv + argc), error);
    if (!line) {
        std::fprintf(stderr, "brenlow: %s\nbrenlow --help lists the options.\n", error.c_str());
        return 2;
    }
    if (line->headless) {
        return brenlow::runHeadless(argc, argv, *line);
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
