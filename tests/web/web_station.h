#pragma once

// The real `brenlow --headless` serving its web page on loopback, with a configuration of its
// own in a temporary folder, and the datagrams the web tests send it.

#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/child_program.h"
#include "support/loopback.h"
#include "support/payload_writer.h"
#include "web/http_client.h"

namespace brenlow::testing {

inline const std::string kBrenlowProgram = BRENLOW_BINARY_DIR "/src/program/brenlow";

// A class B position report with the ship's name (message 19): the name is radio text that
// the page must show as text, whatever it looks like.
inline std::string extendedReport(int32_t mmsi, double latitude, double longitude,
                                  std::string_view name) {
    test_support::PayloadWriter w = test_support::message(19, mmsi, 312);
    w.put(46, 10, 52).put(57, 28, std::llround(longitude * 600000));
    w.put(85, 27, std::llround(latitude * 600000)).put(112, 12, 1800).put(124, 9, 511);
    w.put(133, 6, 20).text(143, std::string(name) + std::string(20 - name.size(), ' '));
    return test_support::sentence(w) + "\r\n";
}

// A class A position report straight from the ship.
inline std::string positionReport(int32_t mmsi, double latitude, double longitude) {
    return test_support::sentence(test_support::positionReport(mmsi, latitude, longitude)) + "\r\n";
}

class WebStation {
  public:
    // Started with `extraArgs` after "--headless"; by default the page on a free port.
    // `stdoutTo` as ChildProgram takes it; `extraIni`, lines added to config.ini's OPTIONS;
    // `prepare` is given the data folder before the program starts (to lay a station log).
    explicit WebStation(std::vector<std::string> extraArgs = {}, bool servePage = true,
                        const std::optional<std::string>& stdoutTo = std::nullopt,
                        const std::string& extraIni = "",
                        const std::function<void(const std::string&)>& prepare = {}) {
        char pattern[] = "/tmp/brenlow-web-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            return;
        }
        home_ = pattern;
        std::filesystem::create_directories(home_ + "/config/Brenlow");
        udpPort_ = freeUdpPort();
        httpPort_ = freeTcpPort();
        std::ofstream ini(home_ + "/config/Brenlow/config.ini", std::ios::binary);
        ini << "[OPTIONS]\r\nUdpPort=" << udpPort_
            << "\r\nMonitorOnStarup=0\r\nTrace=0\r\nMyStationId=STN01\r\nMyLocator=JM19HN\r\n"
               "MyQRG=1\r\nMinDistance=300\r\nAllowRepeaters=0\r\nSpotHost=127.0.0.1\r\n"
            << extraIni;
        ini.close();
        if (prepare) {
            prepare(home_ + "/config/Brenlow");
        }
        std::vector<std::string> args = {"--headless"};
        if (servePage) {
            args.push_back("--http");
            args.push_back("127.0.0.1:" + std::to_string(httpPort_));
        }
        args.insert(args.end(), extraArgs.begin(), extraArgs.end());
        program_ = std::make_unique<ChildProgram>(
            kBrenlowProgram, args,
            std::vector<std::string>{"XDG_CONFIG_HOME=" + home_ + "/config", "LC_ALL=C"}, stdoutTo);
    }
    ~WebStation() {
        program_.reset();
        if (!home_.empty()) {
            std::filesystem::remove_all(home_);
        }
    }

    // True once the page answers: it is served once monitoring has begun.
    bool waitUntilServing() {
        using namespace std::chrono_literals;
        for (int i = 0; i < 400; ++i) {
            if (httpGet(httpPort_, "/api/status", 1s).status == 200) {
                return true;
            }
            program_->waitForLine([](const std::string&) { return false; }, 25ms);
        }
        return false;
    }

    ChildProgram& program() { return *program_; }
    int udpPort() const { return udpPort_; }
    int httpPort() const { return httpPort_; }
    std::string configText() const {
        std::ifstream in(home_ + "/config/Brenlow/config.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    std::string home_;
    int udpPort_ = 0;
    int httpPort_ = 0;
    std::unique_ptr<ChildProgram> program_;
};

}  // namespace brenlow::testing
