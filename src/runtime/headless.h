#pragma once

#include <optional>
#include <string>

namespace brenlow {

// The program without a window: start-up, monitoring whatever the settings say, the
// window's events as lines on standard output, until SIGINT, SIGTERM or SIGHUP. Returns the
// exit status: 0 after a signal, 2 when monitoring cannot start. With `json`, each event is a
// JSON object. `http` as --http ADDR:PORT gives it, "" for --no-http, nothing for neither.
int runHeadless(int argc, char** argv, bool json = false,
                const std::optional<std::string>& http = std::nullopt);

// The feed options, each followed by its value: --tcp HOST:PORT, --serial DEVICE[:BAUD],
// --forward HOST:PORT[,...]. They replace TcpSource, SerialSource and Forward of config.ini.
bool isFeedOption(const char* arg);

}  // namespace brenlow
