// The web page under load: the real `brenlow --headless` with page clients listening to its
// live events while datagrams arrive at a steady rate over loopback.
//
//   brenlow-web-load [--rate R (2000)] [--seconds S (10)] [--pages N (10)] [--dx-every K (20)]
//
// Traffic: position reports of a local fleet (no DX) and, every K-th datagram, a report of a
// ship never heard before some 700 km away (a DX). Reports, per page client, how many of the
// DX events arrived and the delay from the datagram's send to the event's arrival (median,
// 99th percentile, largest); and whether the station lost any datagram (its RAW lines against
// the datagrams sent, and the drop counter of its socket). Exit status 0 when nothing was lost.
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "web/web_station.h"

namespace {

using namespace std::chrono_literals;
using namespace brenlow::testing;
using Clock = std::chrono::steady_clock;

constexpr int32_t kFirstDxMmsi = 300000000;

struct Page {
    std::unique_ptr<LiveClient> client;
    std::vector<double> delaysMs;
    std::thread reader;
};

int32_t mmsiIn(const std::string& line) {
    const auto at = line.find("\"mmsi\":");
    return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + 7);
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) {
        return 0;
    }
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    int rate = 2000, seconds = 10, pages = 10, dxEvery = 20;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int value = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--rate") == 0) {
            rate = value;
        } else if (std::strcmp(argv[i], "--seconds") == 0) {
            seconds = value;
        } else if (std::strcmp(argv[i], "--pages") == 0) {
            pages = value;
        } else if (std::strcmp(argv[i], "--dx-every") == 0) {
            dxEvery = value;
        }
    }
    const std::string events = "/tmp/brenlow-web-load-" + std::to_string(::getpid()) + ".events";
    WebStation station({}, true, events);
    if (!station.waitUntilServing()) {
        std::fprintf(stderr, "the station does not serve its page\n");
        return 2;
    }

    const int total = rate * seconds;
    const int dxCount = total / dxEvery;
    std::vector<Clock::time_point> sentAt(static_cast<std::size_t>(dxCount));
    std::atomic<int> sentDx = 0;

    std::vector<Page> clients(static_cast<std::size_t>(pages));
    for (Page& p : clients) {
        p.client = std::make_unique<LiveClient>(station.httpPort());
        if (!p.client->upgraded()) {
            std::fprintf(stderr, "a page client could not connect\n");
            return 2;
        }
    }
    std::atomic<bool> sending = true;
    for (Page& p : clients) {
        p.reader = std::thread([&p, &sentAt, &sentDx, &sending, dxCount] {
            int heard = 0;
            auto quietSince = Clock::now();
            while (heard < dxCount && (sending || Clock::now() - quietSince < 3s)) {
                auto message = p.client->next(100ms);
                if (!message) {
                    continue;
                }
                const auto now = Clock::now();
                std::size_t start = 0;
                while (start < message->size()) {
                    const std::size_t end = message->find('\n', start);
                    const std::string line = message->substr(start, end - start);
                    start = end == std::string::npos ? message->size() : end + 1;
                    if (line.rfind("{\"event\":\"dx\"", 0) != 0) {
                        continue;
                    }
                    // Only DX counts: the status comes every second whatever happens.
                    quietSince = now;
                    const int index = mmsiIn(line) - kFirstDxMmsi;
                    if (index >= 0 && index < sentDx.load()) {
                        p.delaysMs.push_back(
                            std::chrono::duration<double, std::milli>(now - sentAt[index]).count());
                        ++heard;
                    }
                }
            }
        });
    }

    // The local fleet within some 100 km of JM19HN; positions with enough decimals to count.
    std::mt19937 random(7);
    std::uniform_real_distribution<double> near(-0.8, 0.8);
    std::vector<std::string> local;
    for (int i = 0; i < 500; ++i) {
        local.push_back(positionReport(240000000 + i, 39.54 + near(random) + 0.00123,
                                       2.62 + near(random) + 0.00457));
    }
    UdpEndpoint sender;
    const auto begin = Clock::now();
    int sent = 0;
    while (sent < total) {
        const auto due = begin + std::chrono::microseconds(int64_t{sent} * 1000000 / rate);
        std::this_thread::sleep_until(due);
        // What is due by now, in one go.
        const auto now = Clock::now();
        while (sent < total &&
               begin + std::chrono::microseconds(int64_t{sent} * 1000000 / rate) <= now) {
            if (sent % dxEvery == dxEvery - 1 && sentDx < dxCount) {
                const int index = sentDx;
                const std::string dx =
                    positionReport(kFirstDxMmsi + index, 45.1 + 0.0001 * (index % 997) + 0.00031,
                                   9.3 + 0.0001 * (index % 991) + 0.00017);
                sentAt[static_cast<std::size_t>(index)] = Clock::now();
                sentDx = index + 1;
                sender.sendTo(station.udpPort(), dx);
            } else {
                sender.sendTo(station.udpPort(), local[static_cast<std::size_t>(sent) % 500]);
            }
            ++sent;
        }
    }
    const double took = std::chrono::duration<double>(Clock::now() - begin).count();
    sending = false;
    for (Page& p : clients) {
        p.reader.join();
    }
    std::this_thread::sleep_for(1s);
    // The drop counter of the station's socket, from /proc/net/udp.
    long drops = -1;
    {
        char hex[8];
        std::snprintf(hex, sizeof hex, ":%04X", station.udpPort());
        for (const char* table : {"/proc/net/udp", "/proc/net/udp6"}) {
            std::ifstream in(table);
            std::string line;
            while (std::getline(in, line)) {
                if (line.find(std::string(hex) + " ") != std::string::npos &&
                    line.find(std::string(hex) + " ") < 40) {
                    drops = std::atol(line.substr(line.find_last_of(' ') + 1).c_str());
                }
            }
        }
    }
    station.program().stop(SIGTERM);
    long raw = 0, dxLines = 0;
    {
        std::ifstream in(events);
        std::string line;
        while (std::getline(in, line)) {
            raw += line.rfind("RAW\t", 0) == 0 ? 1 : 0;
            dxLines += line.rfind("DX\t", 0) == 0 ? 1 : 0;
        }
    }
    std::remove(events.c_str());

    std::printf("sent      %d datagrams in %.2f s (%.0f/s), %d of them DX of new ships\n", total,
                took, total / took, dxCount);
    std::printf("station   %ld RAW lines (lost %ld), %ld DX lines, socket drops %ld\n", raw,
                total - raw, dxLines, drops);
    std::vector<double> all;
    bool everyEvent = true;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        const auto& d = clients[i].delaysMs;
        all.insert(all.end(), d.begin(), d.end());
        everyEvent = everyEvent && static_cast<int>(d.size()) == dxCount;
        std::printf(
            "page %2zu   %zu of %d DX events; delay median %.1f ms, p99 %.1f ms, max %.1f ms\n",
            i + 1, d.size(), dxCount, percentile(d, 0.5), percentile(d, 0.99), percentile(d, 1.0));
    }
    std::printf("all pages delay median %.1f ms, p99 %.1f ms, max %.1f ms\n", percentile(all, 0.5),
                percentile(all, 0.99), percentile(all, 1.0));
    return raw == total && drops == 0 && everyEvent ? 0 : 1;
}
