// brenlow-replay: what the window would have shown and spotted, over a recorded log.
#include <unistd.h>

#include <clocale>
#include <iostream>
#include <string_view>
#include <vector>

#include "app/version.h"
#include "cli/fd_output.h"
#include "cli/replay_options.h"
#include "cli/replay_runner.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::ios::sync_with_stdio(false);

    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string error;
    const auto options = brenlow::parseReplayOptions(args, error);
    if (!options) {
        std::cerr << "brenlow-replay: " << error << '\n' << brenlow::kReplayUsage;
        return 2;
    }
    brenlow::FdOutputBuffer stdoutBuffer(STDOUT_FILENO);
    std::ostream out(&stdoutBuffer);
    int status = 0;
    if (options->version) {
        out << "brenlow-replay " << brenlow::programVersionText() << '\n';
    } else {
        status = brenlow::runReplay(*options, out, std::cerr);
    }
    out.flush();
    if (!out) {
        // A full disk or a closed pipe must not pass for a complete replay.
        std::cerr << "brenlow-replay: cannot write standard output\n";
        return 2;
    }
    return status;
}
