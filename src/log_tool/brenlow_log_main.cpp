// brenlow-log: the station log from the command line.
#include <unistd.h>

#include <clocale>
#include <iostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "log_tool/log_tool.h"
#include "platform/app_data.h"
#ifdef BRENLOW_LOG_PLOT
#include "log_tool/brenlow_log_plot.h"
#endif

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::ios::sync_with_stdio(false);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    // The data folder as the program makes it: the application-data base and "Brenlow".
    const std::string defaultDb =
        brenlow::appDataBase() + "/Brenlow/" + std::string(brenlow::kStationLogFileName);
    // Commands that need more than the core join here: `plot` with the map library.
#ifdef BRENLOW_LOG_PLOT
    const brenlow::LogCommand extra[] = {brenlow::kPlotCommand};
#else
    const std::span<const brenlow::LogCommand> extra;
#endif
    const int status = brenlow::runBrenlowLog(args, std::cout, std::cerr, defaultDb, extra);
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "brenlow-log: cannot write standard output\n";
        return 2;
    }
    return status;
}
