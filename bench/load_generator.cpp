// Traffic like a busy AIS feed: position reports of a local fleet, a few ships far enough away
// to be DX, base stations, and the two-part static reports that the program passes over.
//
//   load_generator --port P [--host 127.0.0.1] --count N --rate R [traffic options]
//       sends N datagrams over UDP at R a second, paced against the clock, and reports on
//       standard error what it sent and how far behind its schedule it ever fell.
//   load_generator --stamped --count N --rate R [--start YYYY-MM-DDTHH:MM:SS] [traffic options]
//       writes the same traffic as brenlow-replay input lines, "STAMP<TAB>SENTENCE", the
//       stamps advancing 1/R seconds a line.
//
// Traffic options: --ships N (local fleet, default 2000), --dx-ships N (distant fleet, default
// 100), --dx-percent P (share of reports from the distant fleet, default 3), --new-dx-every K
// (every K-th distant report comes from a ship never heard before, so the tracked-ship table
// grows; default 0, never), --seed S.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "ais/nmea_checksum.h"

namespace {

constexpr std::string_view kUsage =
    "usage: load_generator (--port P [--host ADDR] | --stamped [--start YYYY-MM-DDTHH:MM:SS])\n"
    "       --count N --rate R [--ships N] [--dx-ships N] [--dx-percent P] [--new-dx-every K]\n"
    "       [--seed S]\n";

// The station the traffic is made for: JM19HN (39.5 N, 2.6 E). Local ships stay within
// about 100 km of it; distant ones sail some 700 to 1000 km away.
constexpr double kStationLat = 39.54;
constexpr double kStationLon = 2.62;
constexpr double kDistantLat = 45.10;
constexpr double kDistantLon = 9.30;

class Bits {
  public:
    Bits& u(uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i) {
            bits_.push_back(static_cast<char>((value >> i) & 1U));
        }
        return *this;
    }
    Bits& s(int64_t value, int width) { return u(static_cast<uint64_t>(value), width); }
    // Degrees in 1/10000 minute, as positions are sent.
    Bits& coord(double degrees, int width) {
        return s(static_cast<int64_t>(std::llround(degrees * 600000.0)), width);
    }
    // Armoured six-bit text and the fill-bit count.
    std::string armour(int& fill) const {
        std::vector<char> bits = bits_;
        fill = static_cast<int>((6 - bits.size() % 6) % 6);
        bits.resize(bits.size() + static_cast<std::size_t>(fill), 0);
        std::string out;
        out.reserve(bits.size() / 6);
        for (std::size_t i = 0; i < bits.size(); i += 6) {
            int v = 0;
            for (std::size_t j = 0; j < 6; ++j) {
                v = (v << 1) | bits[i + j];
            }
            out.push_back(static_cast<char>(v < 40 ? v + 48 : v + 56));
        }
        return out;
    }

  private:
    std::vector<char> bits_;
};

std::string sentence(int count, int number, const std::string& id, char channel,
                     const std::string& payload, int fill) {
    std::string s = "!AIVDM," + std::to_string(count) + "," + std::to_string(number) + "," + id +
                    "," + channel + "," + payload + "," + std::to_string(fill) + "*00";
    const std::string sum = brenlow::modAIS::NMEA_CHECKSUM(s);
    s.replace(s.size() - 2, 2, sum);
    return s;
}

struct Ship {
    int32_t mmsi;
    double lat;
    double lon;
};

struct Options {
    int port = 0;
    std::string host = "127.0.0.1";
    bool stamped = false;
    std::string start = "2024-12-14T00:00:00";
    uint64_t count = 0;
    double rate = 0;
    int ships = 2000;
    int dxShips = 100;
    double dxPercent = 3;
    uint64_t newDxEvery = 0;
    uint64_t seed = 1;
};

class Traffic {
  public:
    explicit Traffic(const Options& o) : o_(o), rng_(o.seed) {
        std::uniform_real_distribution<double> off(-0.9, 0.9);
        for (int i = 0; i < o.ships; ++i) {
            local_.push_back({224000000 + i, kStationLat + off(rng_), kStationLon + off(rng_)});
        }
        for (int i = 0; i < o.dxShips; ++i) {
            distant_.push_back({247000000 + i, kDistantLat + off(rng_), kDistantLon + off(rng_)});
        }
        nextNewMmsi_ = 310000000;
    }

    // The next datagram's sentences (two for a two-part report, sent as two datagrams).
    void next(std::vector<std::string>& out) {
        out.clear();
        const double pick = percent_(rng_);
        if (pick < o_.dxPercent && !distant_.empty()) {
            ++dxReports_;
            Ship* ship = &distant_[rng_() % distant_.size()];
            if (o_.newDxEvery > 0 && dxReports_ % o_.newDxEvery == 0) {
                // A ship never heard before takes the place of one of the fleet.
                ship->mmsi = nextNewMmsi_++;
                ++newShips_;
            }
            out.push_back(position(*ship, 1));
        } else if (pick < o_.dxPercent + 2) {
            out.push_back(baseStation(local_[rng_() % local_.size()]));
        } else if (pick < o_.dxPercent + 6) {
            staticReport(local_[rng_() % local_.size()], out);
        } else {
            Ship& ship = local_[rng_() % local_.size()];
            out.push_back(pick < 60   ? position(ship, 1)
                          : pick < 80 ? position(ship, 3)
                                      : classB(ship));
        }
    }

    uint64_t newShips() const { return newShips_; }

  private:
    // Ships move a little between reports, never onto a whole degree (screened out).
    void drift(Ship& ship) {
        ship.lat += step_(rng_);
        ship.lon += step_(rng_);
    }
    char channel() { return (rng_() & 1U) ? 'A' : 'B'; }

    std::string position(Ship& ship, int type) {
        drift(ship);
        Bits b;
        b.u(static_cast<uint64_t>(type), 6).u(0, 2).u(static_cast<uint64_t>(ship.mmsi), 30);
        b.u(0, 4).s(0, 8).u(rng_() % 200, 10).u(1, 1);
        b.coord(ship.lon, 28).coord(ship.lat, 27);
        b.u(rng_() % 3600, 12).u(rng_() % 360, 9).u(rng_() % 60, 6).u(0, 2).u(0, 3).u(0, 1);
        b.u(rng_() & 0x7FFFFU, 19);
        int fill = 0;
        const std::string payload = b.armour(fill);
        return sentence(1, 1, "", channel(), payload, fill);
    }

    std::string classB(Ship& ship) {
        drift(ship);
        Bits b;
        b.u(18, 6).u(0, 2).u(static_cast<uint64_t>(ship.mmsi), 30).u(0, 8);
        b.u(rng_() % 200, 10).u(1, 1).coord(ship.lon, 28).coord(ship.lat, 27);
        b.u(rng_() % 3600, 12).u(511, 9).u(rng_() % 60, 6).u(0, 2);
        b.u(1, 1).u(0, 1).u(1, 1).u(1, 1).u(1, 1).u(0, 1).u(0, 1).u(rng_() & 0xFFFFFU, 20);
        int fill = 0;
        const std::string payload = b.armour(fill);
        return sentence(1, 1, "", channel(), payload, fill);
    }

    std::string baseStation(const Ship& ship) {
        Bits b;
        b.u(4, 6).u(0, 2).u(static_cast<uint64_t>(2240000 + ship.mmsi % 1000), 30);
        b.u(2024, 14).u(12, 4).u(14, 5).u(rng_() % 24, 5).u(rng_() % 60, 6).u(rng_() % 60, 6);
        b.u(1, 1).coord(ship.lon, 28).coord(ship.lat, 27).u(7, 4).u(0, 10).u(0, 1);
        b.u(rng_() & 0x7FFFFU, 19);
        int fill = 0;
        const std::string payload = b.armour(fill);
        return sentence(1, 1, "", channel(), payload, fill);
    }

    // Static and voyage data: 424 bits in two sentences, each its own datagram.
    void staticReport(const Ship& ship, std::vector<std::string>& out) {
        Bits b;
        b.u(5, 6).u(0, 2).u(static_cast<uint64_t>(ship.mmsi), 30).u(0, 2).u(9000000, 30);
        for (int i = 0; i < 7 + 20; ++i) {
            b.u(1 + rng_() % 26, 6);  // call sign and name: letters
        }
        b.u(70, 8).u(100, 9).u(20, 9).u(10, 6).u(10, 6).u(1, 4);
        b.u(12, 4).u(15, 5).u(8, 5).u(30, 6).u(80, 8);
        for (int i = 0; i < 20; ++i) {
            b.u(1 + rng_() % 26, 6);  // destination
        }
        b.u(0, 1).u(0, 1);
        int fill = 0;
        const std::string payload = b.armour(fill);
        const std::string id = std::to_string(sequence_++ % 10);
        const char ch = channel();
        out.push_back(sentence(2, 1, id, ch, payload.substr(0, 60), 0));
        out.push_back(sentence(2, 2, id, ch, payload.substr(60), fill));
    }

    Options o_;
    std::mt19937_64 rng_;
    std::uniform_real_distribution<double> percent_{0.0, 100.0};
    std::uniform_real_distribution<double> step_{-0.0004, 0.0004};
    std::vector<Ship> local_;
    std::vector<Ship> distant_;
    uint64_t dxReports_ = 0;
    uint64_t newShips_ = 0;
    int32_t nextNewMmsi_;
    unsigned sequence_ = 0;
};

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&]() -> const char* {
            ++i;
            return v;
        };
        if (a == "--stamped") {
            o.stamped = true;
        } else if (v == nullptr) {
            return false;
        } else if (a == "--port") {
            o.port = std::atoi(take());
        } else if (a == "--host") {
            o.host = take();
        } else if (a == "--start") {
            o.start = take();
        } else if (a == "--count") {
            o.count = std::strtoull(take(), nullptr, 10);
        } else if (a == "--rate") {
            o.rate = std::strtod(take(), nullptr);
        } else if (a == "--ships") {
            o.ships = std::atoi(take());
        } else if (a == "--dx-ships") {
            o.dxShips = std::atoi(take());
        } else if (a == "--dx-percent") {
            o.dxPercent = std::strtod(take(), nullptr);
        } else if (a == "--new-dx-every") {
            o.newDxEvery = std::strtoull(take(), nullptr, 10);
        } else if (a == "--seed") {
            o.seed = std::strtoull(take(), nullptr, 10);
        } else {
            return false;
        }
    }
    return o.rate > 0 && o.ships > 0 && (o.stamped || (o.port > 0 && o.port < 65536));
}

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

int writeStamped(const Options& o, Traffic& traffic) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(o.start.c_str(), "%d-%u-%uT%u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6) {
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    const int64_t startMs = (daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s) * 1000;
    std::string buffer;
    buffer.reserve(1 << 20);
    std::vector<std::string> sentences;
    int64_t cachedSecond = -1;
    char secondText[64] = {};
    uint64_t written = 0;
    for (uint64_t i = 0; written < o.count; ++i) {
        traffic.next(sentences);
        for (const std::string& text : sentences) {
            const auto ms =
                startMs + static_cast<int64_t>(static_cast<double>(written) * 1000.0 / o.rate);
            if (ms / 1000 != cachedSecond) {
                cachedSecond = ms / 1000;
                int cy = 0;
                unsigned cm = 0, cd = 0;
                civilFromDays(cachedSecond / 86400, cy, cm, cd);
                const auto sod = static_cast<unsigned>(cachedSecond % 86400);
                std::snprintf(secondText, sizeof secondText, "%04d-%02u-%02uT%02u:%02u:%02u", cy,
                              cm, cd, sod / 3600, sod / 60 % 60, sod % 60);
            }
            char fraction[8];
            std::snprintf(fraction, sizeof fraction, ".%03d\t", static_cast<int>(ms % 1000));
            buffer.append(secondText).append(fraction).append(text).push_back('\n');
            if (buffer.size() > (1 << 20) - 256) {
                if (std::fwrite(buffer.data(), 1, buffer.size(), stdout) != buffer.size()) {
                    return 1;
                }
                buffer.clear();
            }
            if (++written == o.count) {
                break;
            }
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    std::fflush(stdout);
    std::fprintf(stderr, "written %llu lines, %llu new distant ships\n",
                 static_cast<unsigned long long>(written),
                 static_cast<unsigned long long>(traffic.newShips()));
    return 0;
}

double seconds(const timespec& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

int sendUdp(const Options& o, Traffic& traffic) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<uint16_t>(o.port));
    if (fd < 0 || ::inet_pton(AF_INET, o.host.c_str(), &to.sin_addr) != 1) {
        std::perror("load_generator: socket");
        return 1;
    }
    const int sendBuffer = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);

    std::vector<std::string> sentences;
    std::vector<std::string> queue;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    uint64_t sent = 0;
    uint64_t failed = 0;
    double worstLag = 0;
    const double interval = 1.0 / o.rate;
    while (sent < o.count) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const double elapsed = seconds(now) - seconds(start);
        // Everything due by now goes out; then sleep until the next one is due.
        while (sent < o.count && static_cast<double>(sent) * interval <= elapsed) {
            if (queue.empty()) {
                traffic.next(sentences);
                for (auto it = sentences.rbegin(); it != sentences.rend(); ++it) {
                    queue.push_back(*it + "\r\n");
                }
            }
            const std::string& d = queue.back();
            worstLag = std::max(worstLag, elapsed - static_cast<double>(sent) * interval);
            if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to) < 0) {
                ++failed;
            }
            queue.pop_back();
            ++sent;
        }
        const double due = static_cast<double>(sent) * interval;
        timespec wake{};
        const double at = seconds(start) + due;
        wake.tv_sec = static_cast<time_t>(at);
        wake.tv_nsec = static_cast<long>((at - static_cast<double>(wake.tv_sec)) * 1e9);
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
    }
    timespec end{};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    const double took = seconds(end) - seconds(start);
    std::fprintf(stderr,
                 "sent %llu datagrams in %.3f s (%.0f/s), %llu send errors, worst lag %.1f ms, "
                 "%llu new distant ships\n",
                 static_cast<unsigned long long>(sent - failed), took,
                 static_cast<double>(sent) / took, static_cast<unsigned long long>(failed),
                 worstLag * 1000.0, static_cast<unsigned long long>(traffic.newShips()));
    ::close(fd);
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    Traffic traffic(o);
    return o.stamped ? writeStamped(o, traffic) : sendUdp(o, traffic);
}
