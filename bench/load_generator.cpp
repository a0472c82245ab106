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

#include "support/payload_writer.h"

namespace {

// Printed with fputs through data(), which needs a terminating zero; a string literal has one, a
// cut-out view might not.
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

using brenlow::test_support::PayloadWriter;
using brenlow::test_support::sentence;

// A ship's current position in degrees. It changes with each position report, so successive
// reports of one ship form a track.
struct Ship {
    int32_t mmsi;
    double lat;
    double lon;
};

// The zero defaults matter: parse refuses a rate of 0, and a port of 0 unless --stamped is given,
// so these must be named. A count of 0 is accepted and produces nothing.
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

// Makes the reports for both output modes. All chance comes from the one generator rng_, so the
// same options and seed repeat the same traffic; adding, dropping or moving a draw changes
// everything after it.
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
        // New ships are numbered from here upwards. The blocks stay apart while the local fleet is
        // below 23 million ships and the distant one below 63 million.
        nextNewMmsi_ = 310000000;
    }

    // The next datagram's sentences (two for a two-part report, sent as two datagrams).
    void next(std::vector<std::string>& out) {
        out.clear();
        // One draw from 0 to 100 picks the kind. With 3 percent DX: below 3 distant, to 5 base
        // station, to 9 static, to 60 type 1, to 80 type 3, the rest class B. The limits 60 and 80
        // are fixed, so a larger DX share first takes from type 1. Without a distant fleet its
        // share goes to base stations.
        const double pick = percent_(rng_);
        if (pick < o_.dxPercent && !distant_.empty()) {
            ++dxReports_;
            Ship* ship = &distant_[rng_() % distant_.size()];
            // The test for 0 comes first, as it guards the remainder against division by zero.
            // With K = 3, distant reports 3, 6 and 9 bring new ships. Each takes over an old
            // ship's place and position, so the fleet keeps its size.
            if (o_.newDxEvery > 0 && dxReports_ % o_.newDxEvery == 0) {
                // A ship never heard before takes the place of one of the fleet.
                ship->mmsi = nextNewMmsi_++;
                ++newShips_;
            }
            out.push_back(position(*ship, 1));
        } else if (pick < o_.dxPercent + 2) {
            // The remainder needs a local fleet that is not empty, which parse ensures by
            // requiring at least one ship.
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
        // Each step is at most 0.0004 degree, about 44 m of latitude, and is stored in the fleet's
        // own entry, so the next report goes on from there.
        ship.lat += step_(rng_);
        ship.lon += step_(rng_);
    }
    char channel() { return (rng_() & 1U) ? 'A' : 'B'; }

    // Serves types 1 and 3, which share one layout. The widths add up to 168 bits, exactly 28
    // six-bit characters; a changed width shifts every later field.
    std::string position(Ship& ship, int type) {
        drift(ship);
        PayloadWriter b;
        b.append(6, type).append(2, 0).append(30, ship.mmsi);
        b.append(4, 0).append(8, 0).append(10, rng_() % 200).append(1, 1);
        // Longitude goes first and has one bit more than latitude, because it runs to 180 degrees
        // instead of 90.
        b.appendCoordinate(28, ship.lon).appendCoordinate(27, ship.lat);
        // Course is in tenths of a degree, 0 to 3599, but heading in whole degrees, 0 to 359,
        // hence the different limits.
        b.append(12, rng_() % 3600).append(9, rng_() % 360).append(6, rng_() % 60);
        b.append(2, 0).append(3, 0).append(1, 0).append(19, rng_() & 0x7FFFFU);
        return sentence(b, channel());
    }

    // A type 18 report, also 168 bits, but with its own order of fields: there is no navigation
    // status or rate of turn ahead of the speed.
    std::string classB(Ship& ship) {
        drift(ship);
        PayloadWriter b;
        b.append(6, 18).append(2, 0).append(30, ship.mmsi).append(8, 0);
        b.append(10, rng_() % 200).append(1, 1);
        b.appendCoordinate(28, ship.lon).appendCoordinate(27, ship.lat);
        // 511 is the AIS value for a heading that is not available.
        b.append(12, rng_() % 3600).append(9, 511).append(6, rng_() % 60).append(2, 0);
        b.append(1, 1).append(1, 0).append(1, 1).append(1, 1).append(1, 1).append(1, 0);
        b.append(1, 0).append(20, rng_() & 0xFFFFFU);
        return sentence(b, channel());
    }

    // Borrows a local ship's position without moving it. The number keeps the ship's last three
    // digits, so 224000123 gives 2240123, and ships 1000 apart share a station. The date is fixed
    // and the time of day random; neither follows the stamps or the clock.
    std::string baseStation(const Ship& ship) {
        PayloadWriter b;
        b.append(6, 4).append(2, 0).append(30, 2240000 + ship.mmsi % 1000);
        b.append(14, 2024).append(4, 12).append(5, 14).append(5, rng_() % 24);
        b.append(6, rng_() % 60).append(6, rng_() % 60).append(1, 1);
        b.appendCoordinate(28, ship.lon).appendCoordinate(27, ship.lat);
        b.append(4, 7).append(10, 0).append(1, 0).append(19, rng_() & 0x7FFFFU);
        return sentence(b, channel());
    }

    // Static and voyage data: 424 bits in two sentences, each its own datagram.
    void staticReport(const Ship& ship, std::vector<std::string>& out) {
        PayloadWriter b;
        b.append(6, 5).append(2, 0).append(30, ship.mmsi).append(2, 0).append(30, 9000000);
        for (int i = 0; i < 7 + 20; ++i) {
            // Values 1 to 26 are A to Z in the AIS six-bit alphabet. Zero is left out because it
            // stands for @, which marks the end of a text.
            b.append(6, 1 + rng_() % 26);  // call sign and name: letters
        }
        b.append(8, 70).append(9, 100).append(9, 20).append(6, 10).append(6, 10).append(4, 1);
        b.append(4, 12).append(5, 15).append(5, 8).append(6, 30).append(8, 80);
        for (int i = 0; i < 20; ++i) {
            b.append(6, 1 + rng_() % 26);  // destination
        }
        b.append(1, 0).append(1, 0);
        const std::string payload = b.payload();
        // A single digit that joins the two parts, so both must carry the same one. It comes round
        // again after ten static reports.
        const std::string id = std::to_string(sequence_++ % 10);
        // Drawn once, so that both parts name the same channel.
        const char ch = channel();
        // 424 bits make 71 characters with 2 fill bits. The first sentence takes 60 characters,
        // 360 whole bits, and needs no fill; the second takes the other 11 and carries the fill
        // count.
        out.push_back(sentence(std::string_view(payload).substr(0, 60), 0, ch, 2, 1, id));
        out.push_back(sentence(std::string_view(payload).substr(60), b.fillBits(), ch, 2, 2, id));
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
        // Looks one argument ahead. take() returns this value and steps past it, so each option
        // that has a value must call it exactly once.
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto take = [&]() -> const char* {
            ++i;
            return v;
        };
        if (a == "--stamped") {
            o.stamped = true;
        } else if (v == nullptr) {
            // Stands after --stamped, the one option without a value, which may therefore come
            // last on the line.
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
    // atoi and strtod turn text that is no number into 0, so these tests also catch a mistyped
    // rate, fleet size or port. The port does not matter for stamped output.
    return o.rate > 0 && o.ships > 0 && (o.stamped || (o.port > 0 && o.port < 65536));
}

// Days since 1970-01-01 of a civil date, and back (H. Hinnant's algorithms).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so January and February belong to the year before and a leap day
    // falls at the end.
    y -= m <= 2;
    // An era is 400 years, always 146097 days. Division truncates towards zero, so negative years
    // are first lowered by 399 to round down.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    // Day of the year counted from 1 March. For 14 December the month index is 9, giving 275 + 14
    // - 1 = 288.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the number of days from 1 March of year 0 to 1970-01-01. 2024-12-14 gives 5 *
    // 146097 + 9054 - 719468 = 20071.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// Undoes daysFromCivil and hands the date back through the references. Day 20071 lies in era 5 at
// day 9054, which is year 24 of the era and day 288, so 2024-12-14.
void civilFromDays(int64_t z, int& y, unsigned& m, unsigned& d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days gathered so far, so that dividing by 365 cannot run into the next
    // year: (9054 - 6) / 365 = 24.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    // January and February, counted with the year before, get their civil year back here.
    y = static_cast<int>(static_cast<int64_t>(yoe) + era * 400 + (m <= 2));
}

// Writes as fast as it can, since the rate only sets the stamps. Returns 2 for a start time it
// cannot read and 1 if a full buffer cannot be written.
int writeStamped(const Options& o, Traffic& traffic) {
    int y = 0;
    unsigned mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (std::sscanf(o.start.c_str(), "%d-%u-%uT%u:%u:%u", &y, &mo, &d, &h, &mi, &s) != 6) {
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    // The start is taken as plain calendar time without a time zone. 2024-12-14T00:00:00 becomes
    // 1734134400000 ms.
    const int64_t startMs = (daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s) * 1000;
    std::string buffer;
    buffer.reserve(1 << 20);
    std::vector<std::string> sentences;
    // No second from 1970 onwards equals -1, so the first line always builds its date text.
    int64_t cachedSecond = -1;
    char secondText[64] = {};
    uint64_t written = 0;
    for (uint64_t i = 0; written < o.count; ++i) {
        traffic.next(sentences);
        for (const std::string& text : sentences) {
            // Worked out afresh from the line number, so rounding never adds up: at 3 a second the
            // offsets are 0, 333, 666 and 1000 ms.
            const auto ms =
                startMs + static_cast<int64_t>(static_cast<double>(written) * 1000.0 / o.rate);
            // The date text is rebuilt only when the second changes; at high rates many lines
            // share it.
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
            // Writes out while 256 bytes of the reserved megabyte are still free, so a line up to
            // that length never makes the buffer grow.
            if (buffer.size() > (1 << 20) - 256) {
                if (std::fwrite(buffer.data(), 1, buffer.size(), stdout) != buffer.size()) {
                    return 1;
                }
                buffer.clear();
            }
            // Counts lines, not reports, so the limit can fall between the two parts of a static
            // report.
            if (++written == o.count) {
                break;
            }
        }
    }
    std::fwrite(buffer.data(), 1, buffer.size(), stdout);
    std::fflush(stdout);
    // Goes to standard error, because standard output holds the replay lines.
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
    // The cast loses nothing, as parse admits only ports 1 to 65535 in this mode.
    to.sin_port = htons(static_cast<uint16_t>(o.port));
    // inet_pton takes a dotted IPv4 address only; a host name ends the run here.
    if (fd < 0 || ::inet_pton(AF_INET, o.host.c_str(), &to.sin_addr) != 1) {
        std::perror("load_generator: socket");
        return 1;
    }
    // Asks for 4 MB so that a burst after a late wake-up finds room. The system may grant less,
    // and the run goes on either way.
    const int sendBuffer = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);

    std::vector<std::string> sentences;
    // Holds the datagrams of one report until each is due, so the two parts of a static report
    // take separate places in the schedule.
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
        // Read once per turn and used for everything due in it. At 1000 a second and 0.0035 s
        // elapsed, datagrams 0 to 3 go out together, so a late turn is made up by a burst.
        const double elapsed = seconds(now) - seconds(start);
        // Everything due by now goes out; then sleep until the next one is due.
        while (sent < o.count && static_cast<double>(sent) * interval <= elapsed) {
            if (queue.empty()) {
                traffic.next(sentences);
                // Filled backwards because datagrams leave from the back, which sends part 1
                // before part 2.
                for (auto it = sentences.rbegin(); it != sentences.rend(); ++it) {
                    queue.push_back(*it + "\r\n");
                }
            }
            const std::string& d = queue.back();
            // Measured against the time read at the start of the turn, so delay caused by the
            // sends themselves shows only in a later turn.
            worstLag = std::max(worstLag, elapsed - static_cast<double>(sent) * interval);
            if (::sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                         sizeof to) < 0) {
                // A failed datagram is not tried again. It still uses up its place and counts in
                // sent, so the schedule and the end of the run do not shift.
                ++failed;
            }
            // Only after the send, since d refers to this very element.
            queue.pop_back();
            ++sent;
        }
        // After the last datagram this is the end of its interval, so 1000 datagrams at 1000 a
        // second take a full second and the reported rate can match the one asked for.
        const double due = static_cast<double>(sent) * interval;
        timespec wake{};
        // An absolute time reckoned from the start, so late wake-ups do not add up over the run.
        const double at = seconds(start) + due;
        // The cast cuts off the fraction, which the next line turns into nanoseconds: 12.25
        // becomes 12 s and 250000000 ns.
        wake.tv_sec = static_cast<time_t>(at);
        wake.tv_nsec = static_cast<long>((at - static_cast<double>(wake.tv_sec)) * 1e9);
        // The call returns its error directly, not through errno. A signal only restarts the wait,
        // and the absolute target keeps it from growing longer.
        while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &wake, nullptr) == EINTR) {
        }
    }
    timespec end{};
    ::clock_gettime(CLOCK_MONOTONIC, &end);
    const double took = seconds(end) - seconds(start);
    // The first number leaves out failed sends, while the rate counts every attempt.
    std::fprintf(stderr,
                 "sent %llu datagrams in %.3f s (%.0f/s), %llu send errors, worst lag %.1f ms, "
                 "%llu new distant ships\n",
                 static_cast<unsigned long long>(sent - failed), took,
                 static_cast<double>(sent) / took, static_cast<unsigned long long>(failed),
                 worstLag * 1000.0, static_cast<unsigned long long>(traffic.newShips()));
    ::close(fd);
    // One failed send is enough for exit status 1, so a script can tell that the load was not
    // complete.
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    // Built only after parse has accepted the options, because the traffic relies on a local fleet
    // of at least one ship.
    Traffic traffic(o);
    return o.stamped ? writeStamped(o, traffic) : sendUdp(o, traffic);
}
