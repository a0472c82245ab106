// Load on the running program: sends AIS datagrams over loopback at a steady rate to a real
// Form1 on Qt's event loop (with its window, or without one as `brenlow --headless` runs)
// and reports what arrived against what was sent, how late the event loop ran, and memory.
//
//   brenlow-window-load [--rate N] [--seconds S] [--no-window]
//   brenlow-window-load --send-to PORT [--rate N] [--seconds S]
//
// The window needs a display (Xvfb) or QT_QPA_PLATFORM=offscreen. With --send-to it only
// sends, to a program already listening on PORT (scripts/load-test does the same with
// bench/load_generator's traffic and counts what `brenlow --headless` printed).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "gui/main_window.h"
#include "gui/qt_dialogs.h"
#include "runtime/form_runtime.h"
#include "support/payload_writer.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Options {
    int rate = 2000;
    int seconds = 60;
    bool window = true;
    int sendTo = 0;
};

// A type 1 position report as an AIS decoder sends it.
std::string positionReport(int32_t mmsi, double latitude, double longitude, char channel) {
    return brenlow::test_support::sentence(
               brenlow::test_support::positionReport(mmsi, latitude, longitude), channel) +
           "\r\n";
}

// A traffic mix: a few thousand ships spread over the Mediterranean and the North Sea, so
// both near receptions and DX receptions happen.
std::vector<std::string> makeTraffic(std::size_t count) {
    std::mt19937 random(4158);
    std::uniform_real_distribution<double> lat(35.0, 58.0);
    std::uniform_real_distribution<double> lon(-5.0, 20.0);
    std::vector<std::string> traffic;
    traffic.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const int32_t mmsi = 200000000 + static_cast<int32_t>(random() % 5000);
        traffic.push_back(positionReport(mmsi, lat(random) + 0.0001, lon(random) + 0.0001,
                                         (i % 2) != 0 ? 'B' : 'A'));
    }
    return traffic;
}

int freeUdpPort() {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// Datagram i leaves at i / rate seconds; `sent` counts those the system took.
void sendTraffic(int port, const Options& options, const std::vector<std::string>& traffic,
                 std::atomic<long>& sent) {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    const long total = static_cast<long>(options.rate) * options.seconds;
    const auto start = Clock::now();
    for (long i = 0; i < total; ++i) {
        const auto due = start + std::chrono::microseconds(i * 1000000L / options.rate);
        if (Clock::now() < due) {
            std::this_thread::sleep_until(due);
        }
        const std::string& d = traffic[static_cast<std::size_t>(i) % traffic.size()];
        if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to) ==
            static_cast<ssize_t>(d.size())) {
            ++sent;
        }
    }
    ::close(fd);
}

long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::atol(line.c_str() + std::strlen(field));
        }
    }
    return -1;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rate" && i + 1 < argc) {
            o.rate = std::atoi(argv[++i]);
        } else if (arg == "--seconds" && i + 1 < argc) {
            o.seconds = std::atoi(argv[++i]);
        } else if (arg == "--no-window") {
            o.window = false;
        } else if (arg == "--send-to" && i + 1 < argc) {
            o.sendTo = std::atoi(argv[++i]);
        } else {
            return false;
        }
    }
    return o.rate > 0 && o.seconds > 0;
}

}  // namespace

int sendOnly(const Options& options) {
    std::atomic<long> sent{0};
    sendTraffic(options.sendTo, options, makeTraffic(10000), sent);
    std::printf("sent %ld\n", sent.load());
    return 0;
}

int main(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--send-to") == 0) {
            if (!parse(argc, argv, options) || options.sendTo <= 0) {
                std::fprintf(stderr, "usage: %s --send-to PORT [--rate N] [--seconds S]\n",
                             argv[0]);
                return 2;
            }
            return sendOnly(options);
        }
    }
    // Qt takes its own options (-platform ...) first.
    QApplication app(argc, argv);
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: %s [--rate N] [--seconds S] [--no-window]\n", argv[0]);
        return 2;
    }

    // A configuration of its own: monitoring from start-up on a free port, tracing off.
    char pattern[] = "/tmp/brenlow-load-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) {
        return 1;
    }
    const std::string home = pattern;
    std::filesystem::create_directories(home + "/Brenlow");
    const int port = freeUdpPort();
    std::ofstream(home + "/Brenlow/config.ini")
        << "[OPTIONS]\nUdpPort=" << port
        << "\nMonitorOnStarup=1\nTrace=0\nMyStationId=STN01\nMyLocator=JM19HN\nMyQRG=2\n"
           "MinDistance=300\nAllowRepeaters=0\nSpotHost=127.0.0.1\n";
    ::setenv("XDG_CONFIG_HOME", home.c_str(), 1);

    brenlow::QtDialogs dialogs;
    brenlow::QtShell shell;
    brenlow::FormRuntime runtime(dialogs, shell);
    brenlow::Form1& form = runtime.form();
    std::unique_ptr<brenlow::MainWindow> window;
    if (options.window) {
        window = std::make_unique<brenlow::MainWindow>(form);
    }
    runtime.load();
    if (window) {
        window->syncAll();
        window->show();
    }
    if (!runtime.monitoring()) {
        std::fprintf(stderr, "monitoring did not start\n");
        return 1;
    }

    // Every datagram adds one line to the raw-messages pane.
    long received = 0;
    auto shown = std::move(form.TBLog.appended);
    form.TBLog.appended = [&](std::string_view s) {
        ++received;
        if (shown) {
            shown(s);
        }
    };

    // The event loop's lateness: a 10 ms timer that should fire on time.
    std::vector<double> lateMs;
    QElapsedTimer sinceTick;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(10);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        lateMs.push_back(std::max(0.0, sinceTick.nsecsElapsed() / 1e6 - 10.0));
        sinceTick.restart();
    });

    const auto traffic = makeTraffic(10000);
    std::atomic<long> sent{0};
    std::atomic<bool> sending{true};
    const long rssStart = statusKiB("VmRSS:");
    std::thread sender([&] {
        sendTraffic(port, options, traffic, sent);
        sending = false;
    });

    QElapsedTimer elapsed;
    elapsed.start();
    sinceTick.start();
    probe.start();
    QTimer finish;
    QObject::connect(&finish, &QTimer::timeout, [&] {
        static qint64 drainedAt = -1;
        if (!sending && drainedAt < 0) {
            drainedAt = elapsed.elapsed();
        }
        if (drainedAt >= 0 && (received >= sent || elapsed.elapsed() - drainedAt > 2000)) {
            app.quit();
        }
    });
    finish.start(50);
    app.exec();
    sender.join();

    std::sort(lateMs.begin(), lateMs.end());
    auto percentile = [&](double p) {
        return lateMs.empty() ? 0.0
                              : lateMs[std::min(lateMs.size() - 1,
                                                static_cast<std::size_t>(p * lateMs.size()))];
    };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double cpu = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
                       (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::printf("mode            %s\n", options.window ? "window" : "no window");
    std::printf("rate            %d datagrams/s for %d s\n", options.rate, options.seconds);
    std::printf("sent            %ld\n", sent.load());
    std::printf("received        %ld\n", received);
    std::printf("lost            %ld\n", sent.load() - received);
    std::printf("loop lateness   median %.1f ms, 99%% %.1f ms, max %.1f ms\n", percentile(0.5),
                percentile(0.99), lateMs.empty() ? 0.0 : lateMs.back());
    std::printf("cpu             %.1f s (%.0f%% of one core)\n", cpu,
                100.0 * cpu / (elapsed.elapsed() / 1000.0));
    std::printf("memory          RSS %ld KiB at start of sending, %ld KiB at end, peak %ld KiB\n",
                rssStart, statusKiB("VmRSS:"), statusKiB("VmHWM:"));
    std::printf("panes           TBLog %zu, TBDX %zu, TBSpots %zu characters\n",
                form.TBLog.text().size(), form.TBDX.text().size(), form.TBSpots.text().size());

    window.reset();
    std::filesystem::remove_all(home);
    return sent.load() == received ? 0 : 1;
}
