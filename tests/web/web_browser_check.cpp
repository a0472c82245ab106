// The web page in a real browser: Debian's chromium, headless, opens the page of a running
// `brenlow --headless`, shows its DX receptions, and a ship whose name is HTML as that text. Saves
// a screenshot of the page. Exit status 0 when all holds, 1 when not, 77 (skipped) when there is no
// chromium.
//
// Usage: brenlow_web_browser_test [SCREENSHOT.png]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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

// chromium, headless, on `url` for `milliseconds` of real time; its standard output.
std::vector<std::string> runBrowser(const std::string& browser, const std::string& profile,
                                    const std::string& url, const std::string& what,
                                    int milliseconds) {
    ChildProgram chromium(
        browser,
        {"--headless", "--no-sandbox", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
         "--user-data-dir=" + profile, "--window-size=1280,1080",
         "--virtual-time-budget=" + std::to_string(milliseconds), what, url},
        {});
    chromium.waitForExit(120s);
    return chromium.outputLines();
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
    check(page.find("<span id=\"live\" class=\"live on\">live</span>") != std::string::npos,
          "the page is live");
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
    std::filesystem::remove_all(profile + "/Default");
    if (argc <= 1) {
        std::filesystem::remove_all(profile);
    }
    return failures == 0 ? 0 : 1;
}
