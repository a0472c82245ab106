// The web page in a real browser: Debian's chromium, headless, opens the page of a running
// `brenlow --headless`, shows its DX receptions, and a ship whose name is HTML as that text; on a
// station with days of history in its log, the history charts and the usual band, and a sector
// that opens while the page is live, shaded on the map. Saves screenshots of the page. Exit
// status 0 when all holds, 1 when not, 77 (skipped) when there is no chromium.
//
// Usage: brenlow_web_browser_test [SCREENSHOT.png [HISTORY.png [PHONE.png]]]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "geo/azimuthal.h"
#include "geo/locator.h"
#include "platform/clock.h"
#include "station_log/station_log.h"
#include "web/web_station.h"

namespace {

using namespace std::chrono_literals;
using namespace brenlow::testing;

constexpr int kSkipped = 77;

std::string findBrowser() {
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
    for (const char* name : {"chromium", "chromium-browser"}) {
        std::size_t start = 0;
        while (start <= dirs.size()) {
            const std::size_t end = std::min(dirs.find(':', start), dirs.size());
            const std::string candidate = dirs.substr(start, end - start) + "/" + name;
            if (::access(candidate.c_str(), X_OK) == 0) {
                return candidate;
            }
            start = end + 1;
        }
    }
    return {};
}

int failures = 0;

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    failures += ok ? 0 : 1;
}

// The ships the page is shown: where they are and what they are called.
struct Ship {
    int32_t mmsi;
    double lat, lon;
    const char* name;  // nullptr: a class A report without a name
};
const Ship kShips[] = {
    {227006760, 43.2965, 5.3698, nullptr},  // off Marseille, the ship the page must show
    {224111222, 36.8123, -2.0456, "<I>HELLO</I>"}, {247320160, 44.1023, 9.2417, "MARE DI LIGURIA"},
    {672004512, 37.1834, 10.6021, "CARTHAGE"},     {224073150, 35.9513, -3.5222, "ALBORAN STAR"},
    {605086170, 36.9977, 3.4813, nullptr},  // near: only the range
    {247112830, 40.1044, 8.0311, "SARDINIA WEST"},
};

std::string datagramFor(const Ship& s) {
    return s.name != nullptr ? extendedReport(s.mmsi, s.lat, s.lon, s.name)
                             : positionReport(s.mmsi, s.lat, s.lon);
}

// chromium, headless, on `url` for `milliseconds` of virtual time; its standard output.
std::vector<std::string> runBrowser(const std::string& browser, const std::string& profile,
                                    const std::string& url, const std::string& what,
                                    int milliseconds, const std::string& size = "1280,1080") {
    ChildProgram chromium(
        browser,
        {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
         // The page is all it may reach: no updates, no accounts, no name looked up.
         "--disable-background-networking", "--disable-component-update", "--disable-sync",
         "--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1", "--user-data-dir=" + profile,
         "--window-size=" + size, "--virtual-time-budget=" + std::to_string(milliseconds), what,
         url},
        {});
    chromium.waitForExit(120s);
    return chromium.outputLines();
}

// The value of attribute `name` of the element with id `id` in a dumped page; "" when missing.
std::string attribute(const std::string& page, const std::string& id, const std::string& name) {
    const std::size_t at = page.find("id=\"" + id + "\"");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t open = page.rfind('<', at);
    const std::size_t close = page.find('>', at);
    const std::string tag = page.substr(open, close - open);
    const std::size_t value = tag.find(" " + name + "=\"");
    if (value == std::string::npos) {
        return {};
    }
    const std::size_t start = value + name.size() + 3;
    return tag.substr(start, tag.find('"', start) - start);
}

// The number after "key": in a JSON text, as it is written; "" when missing.
std::string jsonNumber(const std::string& json, const std::string& key) {
    const std::size_t at = json.find("\"" + key + "\":");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t start = at + key.size() + 3;
    return json.substr(start, json.find_first_not_of("-0123456789", start) - start);
}

const brenlow::AzimuthalProjection kAround(brenlow::LocatorLatitude("JM19HN"),
                                           brenlow::LocatorLongitude("JM19HN"));
constexpr double kPi = 3.14159265358979323846;

// The point `km` from the station at `bearing` degrees.
brenlow::LatLon away(double bearing, double km) {
    return kAround.inverse(
        {km * std::sin(bearing * kPi / 180), km * std::cos(bearing * kPi / 180)});
}

// The usual km of a sector in the laid log: farther over the sea to the east and the south.
int32_t usualOf(int sector) {
    return 260 + static_cast<int32_t>(120 * (1 + std::sin(sector * 0.35)));
}

constexpr int kMonthReceptions = 700;
constexpr int kMonthShips = 620;

// Four days of a station's hours before the current one, as the log keeps them: the day's
// rhythm of traffic on both channels, DX in the evenings, one far evening, an hour with nothing
// (left out), and each sector's range, which gives the openings their usual. Returns the
// datagrams of the hours within the last day.
int64_t layLog(const std::string& folder, brenlow::LocalTime now) {
    using namespace brenlow;
    const auto log =
        StationLog::openForWriting(folder + "/" + std::string(kStationLogFileName), now);
    const auto current = std::chrono::floor<std::chrono::hours>(now);
    LogBatch batch;
    int64_t lastDay = 0;
    for (int back = 1; back <= 96; ++back) {
        const auto hour = current - std::chrono::hours(back);
        const auto seconds =
            std::chrono::duration_cast<std::chrono::seconds>(hour.time_since_epoch()).count();
        const int hod = static_cast<int>((hour.time_since_epoch().count() % 24 + 24) % 24);
        RangeHour range{hour, {}};
        for (int sector = 0; sector < kRangeSectors; ++sector) {
            const int32_t km = usualOf(sector) + (back * (sector + 3)) % 41 - 20;
            const LatLon p = away(sector * 10 + 5, km);
            range.cells[static_cast<std::size_t>(sector)] = {km, 247000000 + sector, p.latitude,
                                                             p.longitude, 3};
        }
        batch.range.push_back(range);
        if (back == 50) {
            continue;  // the receiver was off
        }
        const int64_t traffic =
            360 + std::lround(260 * std::sin((hod - 9) * kPi / 12)) + (back * 37) % 60;
        const int64_t a = traffic * 55 / 100, b = traffic * 42 / 100, other = traffic - a - b;
        const bool evening = hod >= 18;
        const bool far = back >= 26 && back <= 30;
        const int64_t dx = far ? 6 + back % 3 : evening ? (back * 7) % 4 : back % 6 == 0;
        const int32_t farthest =
            far ? 720 + (back * 53) % 160
                : 290 + std::lround(50 * std::sin(hod * kPi / 12)) + (back * back * 29) % 83;
        if (back < 24) {
            lastDay += traffic;
        }
        log->db().exec(("INSERT INTO history VALUES(" + std::to_string(seconds) + "," +
                        std::to_string(traffic) + "," + std::to_string(traffic * 7 / 10) + "," +
                        std::to_string(dx) + "," + std::to_string(dx) + ",0," +
                        std::to_string(farthest) + ",247320160," + std::to_string(a) + "," +
                        std::to_string(b) + "," + std::to_string(other) + ")")
                           .c_str());
        const int64_t types[][2] = {{1, traffic * 55 / 100}, {3, traffic / 10},
                                    {5, traffic * 8 / 100},  {18, traffic * 15 / 100},
                                    {24, traffic / 20},      {4, traffic / 50}};
        for (const auto& [type, count] : types) {
            log->db().exec(("INSERT INTO history_types VALUES(" + std::to_string(seconds) + "," +
                            std::to_string(type) + "," + std::to_string(count) + ")")
                               .c_str());
        }
    }
    // A month of DX, more ships and receptions than any list of the page holds: the map of 30
    // days must draw every ship.
    for (int i = 0; i < kMonthReceptions; ++i) {
        ReceptionRow r;
        r.time = now - std::chrono::hours(2 + i);
        r.mmsi = 230000000 + i % kMonthShips;
        r.type = 1;
        r.channel = "A";
        const double bearing = (i * 47) % 360, km = 250 + (i * 13) % 400;
        const LatLon p = away(bearing, km);
        r.lat = p.latitude;
        r.lon = p.longitude;
        r.locator = LocatorFromLatLon(p.latitude, p.longitude);
        r.km = static_cast<int16_t>(km);
        r.bearing = bearing;
        r.mark = "T<15";
        r.worked = true;
        batch.receptions.push_back(r);
    }
    log->write(batch);
    return lastDay;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string browser = findBrowser();
    if (browser.empty()) {
        std::puts("skipped: no chromium");
        return kSkipped;
    }
    if (!std::filesystem::exists(kBrenlowProgram)) {
        std::puts("skipped: brenlow was not built");
        return kSkipped;
    }
    WebStation station;
    if (!station.waitUntilServing()) {
        std::puts("FAILED: the station does not serve its page");
        return 1;
    }
    char pattern[] = "/tmp/brenlow-chromium-XXXXXX";
    const std::string profile = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    const std::string url = "http://127.0.0.1:" + std::to_string(station.httpPort()) + "/";
    UdpEndpoint sender;

    // The ships first, so that the page shows them as it opens (the e2e tests check the live
    // events; a headless browser dumps its page only once the network is quiet).
    for (const Ship& s : kShips) {
        sender.sendTo(station.udpPort(), datagramFor(s));
    }
    for (int i = 0;
         i < 100 && httpGet(station.httpPort(), "/api/dx").body.find("\"mmsi\":227006760") ==
                        std::string::npos;
         ++i) {
        std::this_thread::sleep_for(50ms);
    }
    // Virtual time does not wait for the WebSocket to open: on a busy machine the page may be
    // dumped before it is live, so it is opened again, a few times, until it is.
    std::string page;
    for (int attempt = 0; attempt < 5; ++attempt) {
        page.clear();
        for (const auto& line : runBrowser(browser, profile, url, "--dump-dom", 5000)) {
            page += line + "\n";
        }
        if (page.find("<span id=\"live\" class=\"live on\">") != std::string::npos) {
            break;
        }
    }
    check(!page.empty(), "chromium dumped the page");
    check(page.find("<td class=\"num\">227006760</td>") != std::string::npos,
          "the DX row of ship 227006760 appears");
    check(page.find("<td class=\"name\">&lt;I&gt;HELLO&lt;/I&gt;</td>") != std::string::npos,
          "the name <I>HELLO</I> shows as that text");
    std::string lower = page;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    check(lower.find("<i>") == std::string::npos, "and became no element");
    // A station without history: the charts have their bars, all empty, and no usual band.
    check(attribute(page, "chart-datagrams", "data-bars") == "24" &&
              attribute(page, "chart-dx", "data-bars") == "24" &&
              attribute(page, "chart-farthest", "data-bars") == "24",
          "the history charts have a bar for each of the 24 hours");
    check(attribute(page, "chart-farthest", "data-usual") == "none" &&
              page.find("No usual band: ") != std::string::npos,
          "no usual band without days of history, and the page tells why");
    check(page.find("<span id=\"live\" class=\"live on\">live</span>") != std::string::npos,
          "the page is live");
    // The status, the records and the range as the API names them.
    check(page.find("<dd id=\"st-udp_port\">" + std::to_string(station.udpPort()) + "</dd>") !=
              std::string::npos,
          "the status shows the UDP port");
    check(page.find("<dd id=\"st-last_datagram\">none yet</dd>") == std::string::npos,
          "and the last datagram's time");
    check(
        page.find("id=\"st-spots\" class=\"\">0 sent to 127.0.0.1:7350</dd>") != std::string::npos,
        "and where spots go");
    check(page.find("class=\"range\"") != std::string::npos,
          "the map draws the range outline of the sectors heard");
    const bool shorelineData =
        httpGet(station.httpPort(), "/api/coastline?km=1000").body.find("\"available\":true") !=
        std::string::npos;
    check(
        !shorelineData || page.find("<g class=\"coast\" clip-path=\"url(#disc-clip)\"><polyline") !=
                              std::string::npos,
        "the map draws the shorelines");
    if (failures != 0) {
        std::fputs(page.c_str(), stdout);
    }

    // The picture, with the ships on the map.
    const std::string shot = argc > 1 ? argv[1] : profile + "/web-page.png";
    std::filesystem::remove(shot);
    runBrowser(browser, profile, url, "--screenshot=" + shot, 5000);
    check(std::filesystem::exists(shot) && std::filesystem::file_size(shot) > 10000,
          "screenshot saved in " + shot);

    station.program().stop(SIGTERM);

    // A station with four days in its log: the history charts draw the log's hours, the usual
    // band shows, and two far ships open the north-east sector while the page is open.
    int64_t lastDay = 0;
    WebStation seasoned({}, true, std::nullopt, "", [&](const std::string& folder) {
        lastDay = layLog(folder, brenlow::SystemClock().now());
    });
    if (!seasoned.waitUntilServing()) {
        std::puts("FAILED: the station with a log does not serve its page");
        return 1;
    }
    const std::string seasonedUrl = "http://127.0.0.1:" + std::to_string(seasoned.httpPort()) + "/";
    constexpr int kOpenSector = 4;  // 40-50 degrees
    // The ships come before the page loads, and the page is read once the station has logged
    // them: a busy machine cannot then race the page's reading against the datagrams.
    for (int32_t mmsi : {247900001, 247900002}) {
        const brenlow::LatLon p = away(45, usualOf(kOpenSector) * 2.5);
        sender.sendTo(seasoned.udpPort(), positionReport(mmsi, p.latitude, p.longitude));
    }
    const auto historyTotal = [&] {
        // The hours' rows, not the bars made of them.
        std::string h = httpGet(seasoned.httpPort(), "/api/history?hours=24").body;
        h = h.substr(0, h.find("\"buckets\""));
        int64_t total = 0;
        for (std::size_t at = h.find("\"datagrams\":"); at != std::string::npos;
             at = h.find("\"datagrams\":", at + 1)) {
            total += std::atoll(h.c_str() + at + 12);
        }
        return total;
    };
    for (int i = 0;
         i < 200 &&
         (historyTotal() < lastDay + 2 ||
          httpGet(seasoned.httpPort(), "/api/range?hours=1").body.find("\"open_sectors\":[40") ==
              std::string::npos);
         ++i) {
        std::this_thread::sleep_for(50ms);
    }
    page.clear();
    for (const auto& line :
         runBrowser(browser, profile, seasonedUrl + "#map=30d", "--dump-dom", 9000)) {
        page += line + "\n";
    }
    const std::string history = httpGet(seasoned.httpPort(), "/api/history?hours=24").body;
    const int64_t apiTotal = historyTotal();
    check(apiTotal >= lastDay && lastDay > 0, "/api/history holds the log's last day");
    check(attribute(page, "chart-datagrams", "data-total") == std::to_string(apiTotal) &&
              attribute(page, "chart-datagrams", "data-bars") == "24",
          "the datagram chart draws the " + std::to_string(apiTotal) +
              " datagrams of /api/history in 24 bars (page: " +
              attribute(page, "chart-datagrams", "data-total") + ")");
    const std::string band = jsonNumber(history, "low_km") + "," +
                             jsonNumber(history, "median_km") + "," +
                             jsonNumber(history, "high_km");
    check(band != ",," && attribute(page, "chart-farthest", "data-usual") == band,
          "the farthest chart draws the usual band " + band +
              " (page: " + attribute(page, "chart-farthest", "data-usual") + ")");
    check(page.find("class=\"usual\"") != std::string::npos,
          "the map draws the usual range of the sectors");
    check(page.find("class=\"open\" data-sector=\"40\"") != std::string::npos,
          "the map shades the north-east sector that opened");
    // The month's map: every ship the server's map holds, however many receptions.
    const std::string month = httpGet(seasoned.httpPort(), "/api/map?period=30d").body;
    const long ships = [&] {
        long n = 0;
        for (std::size_t at = month.find("\"mmsi\":"); at != std::string::npos;
             at = month.find("\"mmsi\":", at + 1)) {
            ++n;
        }
        return n;
    }();
    const std::string counted =
        std::to_string(ships) + " ships, " + jsonNumber(month, "receptions") + " receptions";
    check(ships >= kMonthShips &&
              std::atol(jsonNumber(month, "receptions").c_str()) >= kMonthReceptions,
          "/api/map?period=30d holds the month's " + std::to_string(kMonthShips) + " ships (" +
              counted + ")");
    check(page.find("<span id=\"ship-count\">" + counted + "</span>") != std::string::npos,
          "the page's 30-day map says " + counted);
    long dots = 0;
    for (std::size_t at = page.find("class=\"dot"); at != std::string::npos;
         at = page.find("class=\"dot", at + 1)) {
        ++dots;
    }
    check(dots >= kMonthShips, "the page draws a mark for each of the month's ships (" +
                                   std::to_string(dots) + " drawn)");
    if (failures != 0) {
        std::fputs(page.c_str(), stdout);
    }
    // The pictures: the whole page with its history, and as a phone shows it.
    if (argc > 2) {
        std::filesystem::remove(argv[2]);
        runBrowser(browser, profile, seasonedUrl + "#history=168",
                   "--screenshot=" + std::string(argv[2]), 6000, "1280,1500");
        check(std::filesystem::exists(argv[2]), std::string("screenshot saved in ") + argv[2]);
    }
    if (argc > 3) {
        std::filesystem::remove(argv[3]);
        runBrowser(browser, profile, seasonedUrl, "--screenshot=" + std::string(argv[3]), 6000,
                   "420,2600");
        check(std::filesystem::exists(argv[3]), std::string("screenshot saved in ") + argv[3]);
    }
    seasoned.program().stop(SIGTERM);
    std::filesystem::remove_all(profile + "/Default");
    if (argc <= 1) {
        std::filesystem::remove_all(profile);
    }
    return failures == 0 ? 0 : 1;
}
