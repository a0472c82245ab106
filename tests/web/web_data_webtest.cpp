// The web page's parts without a server: the in-memory data a Form1 on fakes feeds, the
// screening of request heads, and the listen address.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "station_log/station_log_recorder.h"
#include "support/form1_harness.h"
#include "support/payload_writer.h"
#include "web/web_api.h"
#include "web/web_data.h"
#include "web/web_server.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;

std::string report(int32_t mmsi, double lat, double lon, int repeat = 0) {
    return test_support::sentence(test_support::positionReport(mmsi, lat, lon, repeat)) + "\r\n";
}

class WebDataTest : public ::testing::Test, protected Form1Fixture {
  protected:
    void SetUp() override {
        storeIni(
            "[OPTIONS]\r\nUdpPort=4158\r\nMonitorOnStarup=1\r\nTrace=0\r\nMyStationId=STN01\r\n"
            "MyLocator=JM19HN\r\nMyQRG=1\r\nMinDistance=300\r\nAllowRepeaters=1\r\n");
        form.Form_Load();
    }
    void receive(const std::string& datagram) { form.Winsock1_DataArrival(datagram); }
    // Past the next minute boundary, so a ship heard again is confirmed.
    void nextMinute() { clock.advance(61s); }

    MemoryWebData data{form, [] { return 4158; }};
    Station::Listening listening{station, data};
};

TEST_F(WebDataTest, DxNewestFirstAfterATimeAndBounded) {
    receive(report(227006760, 43.2965, 5.3698));
    const LocalTime first = clock.now();
    clock.advance(1s);
    receive("not a sentence\r\n");
    receive(report(224111222, 36.8123, -2.0456));
    const auto all = data.dx(std::nullopt, 10);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[0].json.find("\"mmsi\":224111222"), std::string::npos);
    EXPECT_NE(all[1].json.find("\"mmsi\":227006760"), std::string::npos);
    EXPECT_EQ(all[1].time, first);
    EXPECT_EQ(data.dx(first, 10).size(), 1u);
    EXPECT_EQ(data.dx(std::nullopt, 1).size(), 1u);
    EXPECT_TRUE(data.dx(clock.now(), 10).empty());

    const WebStatus s = data.status();
    EXPECT_EQ(s.callsign, "STN01");
    EXPECT_EQ(s.udpPort, 4158);
    EXPECT_EQ(s.datagramsLastMinute, 3);
    EXPECT_EQ(s.lastDatagram, clock.now());
    clock.advance(60s);
    EXPECT_EQ(data.status().datagramsLastMinute, 0) << "a minute later";
}

// The page shows a ship's known name when its position report names none, and the feeds'
// state beside the log's.
TEST_F(WebDataTest, KnownNamesAndFeedState) {
    form.knownShipName = [](int32_t mmsi) {
        return mmsi == 227006760 ? std::string_view("NORTHERN LIGHT") : std::string_view();
    };
    receive(report(227006760, 43.2965, 5.3698));
    receive(report(224111222, 36.8123, -2.0456));
    const auto all = data.dx(std::nullopt, 10);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_NE(all[1].json.find("\"name\":\"NORTHERN LIGHT\""), std::string::npos) << all[1].json;
    EXPECT_NE(all[0].json.find("\"name\":\"\""), std::string::npos) << all[0].json;

    const std::string none = statusJson(data);
    EXPECT_NE(none.find(",\"feeds\":\"\","), std::string::npos) << none;
    data.feedState = [] { return std::string("TCP decoder:10110 connected"); };
    const std::string set = statusJson(data);
    EXPECT_NE(set.find(",\"feeds\":\"TCP decoder:10110 connected\","), std::string::npos) << set;
}

// The status names where spots go and tells failing and held-back spots apart from sent ones.
TEST_F(WebDataTest, SpotStateInTheStatus) {
    struct Case {
        SpotState state;
        std::string json;
    };
    const std::vector<Case> cases = {
        {{"spots.quorvel.example:7350", false, false, "", 0},
         R"("spots":"on","spotHost":"spots.quorvel.example:7350","spotsFailed":0,"spotError":""})"},
        {{"[::1]:7350", false, true, "Permission denied", 3},
         R"("spots":"failing","spotHost":"[::1]:7350","spotsFailed":3,)"
         R"("spotError":"Permission denied"})"},
        // back after an outage: the reason is gone, the count stays
        {{"127.0.0.1:7350", false, false, "Permission denied", 3},
         R"("spots":"on","spotHost":"127.0.0.1:7350","spotsFailed":3,"spotError":""})"},
        {{"127.0.0.1:7350", true, false, "", 0},
         R"("spots":"off","spotHost":"127.0.0.1:7350","spotsFailed":0,"spotError":""})"},
    };
    for (const Case& c : cases) {
        data.spotState = [&c] { return c.state; };
        const std::string json = statusJson(data);
        EXPECT_TRUE(json.ends_with("," + c.json)) << json;
    }
}

TEST_F(WebDataTest, RecordsOfTodayAndOfAllTime) {
    // First heard: registered, no record yet.
    receive(report(227006760, 43.2965, 5.3698));
    EXPECT_FALSE(data.records().confirmedAllTime);
    nextMinute();
    receive(report(227006760, 43.2501, 5.3012));
    WebRecords r = data.records();
    ASSERT_TRUE(r.confirmedToday && r.confirmedAllTime && r.directToday && r.directAllTime);
    EXPECT_NE(r.confirmedToday->json.find("\"mmsi\":227006760"), std::string::npos);
    const int32_t km = r.confirmedAllTime->km;
    // Heard again as far: the newer reception is the record.
    nextMinute();
    receive(report(227006760, 43.2501, 5.3012));
    r = data.records();
    ASSERT_TRUE(r.confirmedToday && r.confirmedAllTime);
    EXPECT_EQ(r.confirmedAllTime->km, km);
    EXPECT_TRUE(r.confirmedAllTime->time == clock.now()) << "a tie: the newer is the record";
    EXPECT_TRUE(r.confirmedToday->time == clock.now());

    // A farther ship through a repeater: confirmed, not direct.
    receive(report(247320160, 44.1023, 9.2417, 1));
    nextMinute();
    receive(report(247320160, 44.1102, 9.2501, 1));
    r = data.records();
    EXPECT_GT(r.confirmedAllTime->km, km);
    EXPECT_NE(r.confirmedToday->json.find("\"mmsi\":247320160"), std::string::npos);
    EXPECT_NE(r.directToday->json.find("\"mmsi\":227006760"), std::string::npos);

    // The next day: today's records are gone until a new one comes; all time stays.
    clock.advance(24h);
    r = data.records();
    EXPECT_FALSE(r.confirmedToday);
    EXPECT_FALSE(r.directToday);
    ASSERT_TRUE(r.confirmedAllTime);
    EXPECT_NE(r.confirmedAllTime->json.find("\"mmsi\":247320160"), std::string::npos);
    receive(report(227006760, 43.2965, 5.3698));
    nextMinute();
    receive(report(227006760, 43.2501, 5.3012));
    r = data.records();
    ASSERT_TRUE(r.confirmedToday);
    EXPECT_NE(r.confirmedToday->json.find("\"mmsi\":227006760"), std::string::npos)
        << "nearer than all time's, yet today's best";
    EXPECT_NE(r.confirmedAllTime->json.find("\"mmsi\":247320160"), std::string::npos);
}

TEST_F(WebDataTest, RangeIsTheFarthestPerSectorOverTheHoursAsked) {
    // North-east of JM19HN (sector 2: 20-30 degrees): a near ship, then a farther one in the
    // next hour; and one to the south-west.
    receive(report(240000001, 40.9512, 3.5123));  // ~170 km, no DX
    clock.advance(1h);
    receive(report(227006760, 43.2965, 5.3698));  // ~476 km
    receive(report(224111222, 36.8123, -2.0456));
    std::vector<WebRangePoint> last = data.range(1);
    ASSERT_EQ(last.size(), 2u);
    EXPECT_EQ(last[0].sector, 2);
    EXPECT_EQ(last[0].mmsi, 227006760);
    EXPECT_EQ(last[0].positions, 1);
    EXPECT_EQ(last[1].sector, 23);
    std::vector<WebRangePoint> two = data.range(2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].mmsi, 227006760);
    EXPECT_EQ(two[0].positions, 2) << "every accepted position counts";
    clock.advance(24h * 31);
    EXPECT_TRUE(data.range(720).empty()) << "beyond 30 days";
}

TEST_F(WebDataTest, ARestartedPageStartsFromTheStationLog) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("brenlow-web-seed-" + std::to_string(::getpid()) + ".sqlite"))
                                 .string();
    {
        StationLogRecorder recorder(clock, {path, 0, false, nullptr});
        ASSERT_TRUE(recorder.open());
        form.addObserver(recorder);
        receive(report(227006760, 43.2965, 5.3698));
        receive(report(247320160, 44.1023, 9.2417, 1));
        nextMinute();
        receive(report(227006760, 43.2501, 5.3012));
        receive(report(247320160, 44.1102, 9.2501, 1));
        form.removeObserver(recorder);
        recorder.close();
    }
    MemoryWebData restarted{form, [] { return 4158; }};
    restarted.seed(*StationLog::openReadOnly(path));

    const auto heard = data.dx(std::nullopt, 10);
    const auto seeded = restarted.dx(std::nullopt, 10);
    ASSERT_EQ(heard.size(), 4u);
    ASSERT_EQ(seeded.size(), heard.size());
    for (std::size_t i = 0; i < heard.size(); ++i) {
        EXPECT_EQ(seeded[i].time, heard[i].time) << i;
        EXPECT_EQ(seeded[i].km, heard[i].km) << i;
        const auto mmsi = heard[i].json.substr(heard[i].json.find("\"mmsi\""), 16);
        EXPECT_NE(seeded[i].json.find(mmsi), std::string::npos) << seeded[i].json;
    }
    EXPECT_EQ(restarted.spots(std::nullopt, 10).size(), data.spots(std::nullopt, 10).size());

    const WebRecords want = data.records();
    const WebRecords got = restarted.records();
    for (const auto& [w, g] : {std::pair{&want.confirmedToday, &got.confirmedToday},
                               std::pair{&want.directToday, &got.directToday},
                               std::pair{&want.confirmedAllTime, &got.confirmedAllTime},
                               std::pair{&want.directAllTime, &got.directAllTime}}) {
        ASSERT_EQ(w->has_value(), g->has_value());
        if (*w) {
            EXPECT_EQ((*g)->km, (*w)->km);
            EXPECT_EQ((*g)->time, (*w)->time);
        }
    }
    ASSERT_TRUE(got.directAllTime);

    const auto wantRange = data.range(24);
    const auto gotRange = restarted.range(24);
    ASSERT_FALSE(wantRange.empty());
    ASSERT_EQ(gotRange.size(), wantRange.size());
    for (std::size_t i = 0; i < wantRange.size(); ++i) {
        EXPECT_EQ(gotRange[i].sector, wantRange[i].sector);
        EXPECT_EQ(gotRange[i].km, wantRange[i].km);
        EXPECT_EQ(gotRange[i].mmsi, wantRange[i].mmsi);
        EXPECT_EQ(gotRange[i].positions, wantRange[i].positions);
    }
    for (const char* end : {"", "-wal", "-shm"}) {
        std::filesystem::remove(path + end);
    }
}

TEST(WebRequestScreening, HeadsAndTheirLimits) {
    const std::string ok = "GET / HTTP/1.1\r\nHost: x\r\n";
    const std::string line4096 = "GET /" + std::string(4096 - 14, 'a') + " HTTP/1.1";
    ASSERT_EQ(line4096.size(), 4096u);
    struct Case {
        const char* name;
        std::string head;
        int status;
    };
    const std::vector<Case> cases = {
        // incomplete but fine so far
        {"empty", "", 0},
        {"method only", "GE", 0},
        {"request line", "GET / HTTP/1.1\r\n", 0},
        {"whole head", ok + "\r\n", 0},
        {"leading blank line", "\r\n" + ok + "\r\n", 0},
        {"header value with tab", ok + "X: a\tb\r\n\r\n", 0},
        {"zero length", ok + "Content-Length: 0\r\n\r\n", 0},
        // request line: longest, longest+
        {"request line 4096", line4096 + "\r\n", 0},
        {"request line 4097", "GET /a" + line4096.substr(5) + "\r\n", 414},
        {"unended request line 4097", std::string(4097, 'G'), 414},
        // head: longest, longest+
        {"head 16384", ok + "X: " + std::string(16384 - ok.size() - 7, 'a') + "\r\n\r\n", 0},
        {"head 16385", ok + "X: " + std::string(16384 - ok.size() - 6, 'a') + "\r\n\r\n", 431},
        // refused
        {"post", "POST / HTTP/1.1\r\n", 405},
        {"lower-case get", "get / HTTP/1.1\r\n", 405},
        {"two blanks", "GET  / HTTP/1.1\r\n", 400},
        {"no target", "GET HTTP/1.1\r\n", 400},
        {"http/0.9", "GET /\r\n", 400},
        {"nul in header", ok + std::string("X: a\0b\r\n", 8), 400},
        {"header name with blank", ok + "X Y: 1\r\n", 400},
        {"empty header name", ok + ": 1\r\n", 400},
        {"content length", ok + "content-length: 1\r\n", 400},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(screenRequestHead(c.head), c.status) << c.name;
    }
}

TEST(WebListenAddress, Forms) {
    struct Case {
        const char* text;
        const char* address;  // nullptr: refused
        int port;
    };
    const Case cases[] = {
        {"127.0.0.1:8158", "127.0.0.1", 8158},
        {"0.0.0.0:80", "0.0.0.0", 80},
        {"localhost:1", "127.0.0.1", 1},
        {"[::1]:65535", "::1", 65535},
        {"[::]:8158", "::", 8158},
        {"127.0.0.1:0", nullptr, 0},
        {"127.0.0.1:65536", nullptr, 0},
        {"127.0.0.1:+80", nullptr, 0},
        {"127.0.0.1:80x", nullptr, 0},
        {"127.0.0.1", nullptr, 0},
        {":8158", nullptr, 0},
        {"::1:8158", nullptr, 0},
        {"[127.0.0.1]:8158", nullptr, 0},
        {"example.org:8158", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const Case& c : cases) {
        const auto where = parseListenAddress(c.text);
        if (c.address == nullptr) {
            EXPECT_FALSE(where) << c.text;
            continue;
        }
        ASSERT_TRUE(where) << c.text;
        EXPECT_EQ(where->address.toString().toStdString(), c.address) << c.text;
        EXPECT_EQ(where->port, c.port) << c.text;
    }
}

}  // namespace
}  // namespace brenlow
