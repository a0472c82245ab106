// End-to-end: the built `brenlow --headless` serving its web page on loopback, read with a
// plain HTTP client, sent malformed requests, and listened to over the live WebSocket.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "web/web_server.h"
#include "web/web_station.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;
using testing::httpGet;
using testing::HttpResponse;
using testing::LiveClient;
using testing::TcpClient;
using testing::UdpEndpoint;
using testing::WebStation;

constexpr int32_t kShip = 227006760;
constexpr int32_t kHtmlShip = 224111222;
const std::string kHtmlName = "<I>HELLO</I>";

class WebPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!std::filesystem::exists(testing::kBrenlowProgram)) {
            GTEST_SKIP() << "brenlow was not built";
        }
    }

    // Every answer carries the page's security headers, whatever its status.
    static void expectSecurityHeaders(const HttpResponse& r) {
        EXPECT_EQ(r.header("Content-Security-Policy"), "default-src 'self'") << r.head;
        EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff") << r.head;
    }

    // The body of /api/dx once it holds `count` receptions, or the last one seen.
    static std::string waitForDx(int port, std::size_t count) {
        std::string body;
        for (int i = 0; i < 200; ++i) {
            body = httpGet(port, "/api/dx").body;
            std::size_t found = 0;
            for (auto at = body.find("\"event\":\"dx\""); at != std::string::npos;
                 at = body.find("\"event\":\"dx\"", at + 1)) {
                ++found;
            }
            if (found >= count) {
                break;
            }
            std::this_thread::sleep_for(50ms);
        }
        return body;
    }
};

TEST_F(WebPageTest, ApiShowsStatusAndTheDxOfTheDatagramsSent) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    EXPECT_NE(
        station.configText().find("HttpListen=127.0.0.1:" + std::to_string(station.httpPort())),
        std::string::npos)
        << "--http is saved";

    UdpEndpoint sender;
    sender.sendTo(station.udpPort(), testing::positionReport(kShip, 43.2965, 5.3698));
    sender.sendTo(station.udpPort(),
                  testing::extendedReport(kHtmlShip, 36.8123, -2.0456, kHtmlName));
    const std::string dx = waitForDx(station.httpPort(), 2);

    // Newest first, with the JSON events' field names; radio text is JSON text, nothing more.
    const std::regex html(
        R"re(^\[\{"event":"dx","time":"[-0-9T:.]+","mmsi":224111222,"type":19,"repeat":0,)re"
        R"re("channel":"A","lat":36.8123,"lon":-2.0456,"locator":"IM86XT","km":[0-9]+,)re"
        R"re("bearing":[0-9.]+,"mark":"\(\*\)","spot":false,"spot_sent":false,"name":"<I>HELLO</I>",)re"
        R"re("text":"[^"]*"\},)re");
    EXPECT_TRUE(std::regex_search(dx, html)) << dx;
    EXPECT_NE(dx.find("\"mmsi\":227006760,\"type\":1,"), std::string::npos) << dx;
    EXPECT_NE(dx.find("\"locator\":\"JN23"), std::string::npos) << dx;

    const HttpResponse status = httpGet(station.httpPort(), "/api/status");
    EXPECT_EQ(status.status, 200);
    EXPECT_EQ(status.header("Content-Type"), "application/json");
    expectSecurityHeaders(status);
    const std::regex statusShape(
        R"(^\{"version":"1\.0","callsign":"STN01","locator":"JM19HN","lat":39\.5625,"lon":2\.625,)"
        R"("udpPort":([0-9]+),"datagramsLastMinute":2,"lastDatagram":"[-0-9T:.]+","uptime":[0-9]+,)"
        R"("spotsSent":0,"log":"log: brenlow\.sqlite, [0-9]+ DX","feeds":"","spots":"on",)"
        R"("spotHost":"127\.0\.0\.1:7350","spotsFailed":0,"spotError":""\}$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(status.body, m, statusShape)) << status.body;
    EXPECT_EQ(std::stoi(m[1]), station.udpPort());

    // Each list after a time holds only what came later.
    const std::string firstTime = dx.substr(dx.find("\"time\":\"") + 8, 23);
    EXPECT_EQ(httpGet(station.httpPort(), "/api/dx?since=" + firstTime).body, "[]");
    EXPECT_EQ(httpGet(station.httpPort(), "/api/spots").body, "[]");
    EXPECT_EQ(httpGet(station.httpPort(), "/api/records").body,
              R"({"confirmedToday":null,"directToday":null,"confirmedAllTime":null,)"
              R"("directAllTime":null})")
        << "a first-heard DX is no record";
    const std::string range = httpGet(station.httpPort(), "/api/range?hours=1").body;
    EXPECT_EQ(range.rfind(R"({"hours":1,"sectors":[{"sector":)", 0), 0u) << range;
    EXPECT_NE(range.find("\"mmsi\":227006760"), std::string::npos) << range;
    EXPECT_NE(range.find("\"mmsi\":224111222"), std::string::npos) << range;

    EXPECT_EQ(station.program().stop(SIGTERM), 0);
    EXPECT_EQ(station.program().errorLines(), std::vector<std::string>{});
}

TEST_F(WebPageTest, PageFilesAreBuiltIn) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    struct Case {
        const char* target;
        const char* type;
        const char* contains;
    };
    for (const Case& c : {Case{"/", "text/html; charset=utf-8", "<script src=\"/app.js\""},
                          Case{"/app.js", "text/javascript; charset=utf-8", "textContent"},
                          Case{"/style.css", "text/css; charset=utf-8", "#map"}}) {
        SCOPED_TRACE(c.target);
        const HttpResponse r = httpGet(station.httpPort(), c.target);
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.header("Content-Type"), c.type);
        EXPECT_NE(r.body.find(c.contains), std::string::npos);
        expectSecurityHeaders(r);
    }
}

// What a client sends that is not a plain GET of a known place gets one 4xx answer and
// nothing else; the connection is closed where the request cannot be trusted.
TEST_F(WebPageTest, MalformedRequestsGetA4xxAndNothingElse) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    // A request begun and never finished: checked at the end, after its time-out.
    TcpClient idle(station.httpPort());
    ASSERT_TRUE(idle.send("GET / HTTP/1.1\r\n"));
    const std::string host = "Host: 127.0.0.1\r\n";
    struct Case {
        const char* name;
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        // methods other than GET
        {"post", "POST /api/status HTTP/1.1\r\n" + host + "Content-Length: 0\r\n\r\n", 405},
        {"put", "PUT /api/status HTTP/1.1\r\n" + host + "\r\n", 405},
        {"delete", "DELETE / HTTP/1.1\r\n" + host + "\r\n", 405},
        {"head", "HEAD / HTTP/1.1\r\n" + host + "\r\n", 405},
        {"options", "OPTIONS * HTTP/1.1\r\n" + host + "\r\n", 400},
        // garbage and broken request lines
        {"garbage", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"http/2", "GET / HTTP/2.0\r\n" + host + "\r\n", 400},
        {"absolute target", "GET http://x/ HTTP/1.1\r\n" + host + "\r\n", 400},
        {"space in target", "GET /a b HTTP/1.1\r\n" + host + "\r\n", 400},
        {"control in target", "GET /\x01 HTTP/1.1\r\n" + host + "\r\n", 400},
        // broken headers
        {"header without colon", "GET / HTTP/1.1\r\n" + host + "garbage\r\n\r\n", 400},
        {"folded header", "GET / HTTP/1.1\r\n" + host + "X-A: 1\r\n  2\r\n\r\n", 400},
        {"body on a GET", "GET / HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello", 400},
        {"chunked GET", "GET / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", 400},
        // sizes: the longest request line and head, and beyond
        {"request line too long", "GET /" + std::string(5000, 'a') + " HTTP/1.1\r\n\r\n", 414},
        {"header too large",
         "GET / HTTP/1.1\r\n" + host + "X-Big: " + std::string(20000, 'a') + "\r\n\r\n", 431},
        {"endless head", "GET / HTTP/1.1\r\n" + std::string(20000, 'x'), 431},
        // good requests for nothing
        {"unknown path", "GET /etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404},
        {"climbing path", "GET /../../etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404},
        {"bad since", "GET /api/dx?since=yesterday HTTP/1.1\r\n" + host + "\r\n", 400},
        {"impossible since", "GET /api/dx?since=2026-02-31T00:00:00 HTTP/1.1\r\n" + host + "\r\n",
         400},
        {"hours the most", "GET /api/range?hours=720 HTTP/1.1\r\n" + host + "\r\n", 200},
        {"hours too many", "GET /api/range?hours=721 HTTP/1.1\r\n" + host + "\r\n", 400},
        {"hours not a number", "GET /api/range?hours=1e3 HTTP/1.1\r\n" + host + "\r\n", 400},
        {"upgrade without asking for it",
         "GET /api/status HTTP/1.1\r\n" + host + "Upgrade: websocket\r\n\r\n", 200},
        {"live elsewhere",
         "GET /api/status HTTP/1.1\r\n" + host +
             "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         404},
        {"live without a key",
         "GET /api/live HTTP/1.1\r\n" + host +
             "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n\r\n",
         400},
        {"live of another version",
         "GET /api/live HTTP/1.1\r\n" + host +
             "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 8\r\n"
             "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         426},
        {"live for another site",
         "GET /api/live HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(station.httpPort()) +
             "\r\nOrigin: http://evil.example\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
             "Sec-WebSocket-Version: 13\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
         403},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpClient client(station.httpPort());
        ASSERT_TRUE(client.ok());
        client.send(c.request);
        const std::string answer = client.receiveFor(1500ms);
        const HttpResponse r = testing::parseResponse(answer);
        EXPECT_EQ(r.status, c.status) << answer.substr(0, 300);
        expectSecurityHeaders(r);
        ASSERT_TRUE(r.complete) << answer.substr(0, 300);
        EXPECT_EQ(answer.size(), r.head.size() + 4 + r.body.size()) << "one answer, nothing else";
    }
    // The station is unharmed.
    EXPECT_EQ(httpGet(station.httpPort(), "/api/status").status, 200);
    // The unfinished request gets nothing, and its connection goes once the time is up; kept,
    // 64 of them would lock the page out.
    EXPECT_EQ(idle.receiveFor(std::chrono::milliseconds(3 * WebServer::kRequestTimeoutMs)), "");
    EXPECT_TRUE(idle.closed());
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
    // The HTTP library's inner workings stay off standard error.
    const auto libraryWarning = station.program().waitForErrorLine(
        [](const std::string& line) { return line.find("QIODevice") != std::string::npos; },
        std::chrono::milliseconds(0));
    EXPECT_FALSE(libraryWarning) << *libraryWarning;
}

TEST_F(WebPageTest, LiveClientsHearEachDxAsItsJsonEvent) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    LiveClient first(station.httpPort());
    LiveClient second(station.httpPort());
    ASSERT_TRUE(first.upgraded());
    ASSERT_TRUE(second.upgraded());

    UdpEndpoint sender;
    sender.sendTo(station.udpPort(),
                  testing::extendedReport(kHtmlShip, 36.8123, -2.0456, kHtmlName));
    for (LiveClient* client : {&first, &second}) {
        std::string dx;
        while (auto message = client->next(5s)) {
            if (message->find("{\"event\":\"dx\"") != std::string::npos) {
                dx = *message;
                break;
            }
        }
        EXPECT_NE(dx.find("\"mmsi\":224111222"), std::string::npos) << dx;
        EXPECT_NE(dx.find("\"name\":\"<I>HELLO</I>\""), std::string::npos) << dx;
        EXPECT_EQ(dx.back(), '\n') << "event lines, as --json prints them";
        // The status follows within a second or so.
        bool statusSeen = false;
        while (auto message = client->next(3s)) {
            if (message->find("{\"event\":\"status\",\"version\":\"1.0\"") != std::string::npos) {
                statusSeen = true;
                break;
            }
        }
        EXPECT_TRUE(statusSeen);
    }
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
    EXPECT_EQ(station.program().errorLines(), std::vector<std::string>{});
}

// Past 64 connections a new one is closed at once; the ones before keep working, and a place
// frees when one of them goes.
TEST_F(WebPageTest, AtMost64Clients) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    std::vector<std::unique_ptr<LiveClient>> clients;
    for (int i = 0; i < 64; ++i) {
        clients.push_back(std::make_unique<LiveClient>(station.httpPort()));
        ASSERT_TRUE(clients.back()->upgraded()) << i;
    }
    {
        TcpClient extra(station.httpPort());
        extra.send("GET /api/status HTTP/1.1\r\nHost: x\r\n\r\n");
        EXPECT_EQ(extra.receiveFor(2s), "");
        EXPECT_TRUE(extra.closed());
    }
    clients.pop_back();
    HttpResponse r;
    for (int i = 0; i < 50 && r.status != 200; ++i) {
        std::this_thread::sleep_for(20ms);
        r = httpGet(station.httpPort(), "/api/status", 2s);
    }
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
    EXPECT_EQ(station.program().errorLines(), std::vector<std::string>{});
}

// A page that does not read its live events is dropped once they pile up; the station goes on
// and other pages keep hearing.
TEST_F(WebPageTest, StuckLiveClientIsDroppedAndNeverHoldsUpTheRoad) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    LiveClient stuck(station.httpPort(), 4096);
    ASSERT_TRUE(stuck.upgraded());
    UdpEndpoint sender;
    // Far more event bytes than the kernel's buffers and the server's limit hold: each ship
    // is new, so each position is a DX.
    for (int i = 0; i < 20000; ++i) {
        sender.sendTo(station.udpPort(), testing::extendedReport(200000000 + i, 36.8123, -2.0456,
                                                                 "QUITE A LONG NAME X"));
        if (i % 200 == 199) {
            std::this_thread::sleep_for(5ms);
        }
    }
    // The station holds megabytes of them in its socket buffer. The other page comes once a
    // ship sent after them all shows in the DX list: one joining while their events still pour
    // out falls as far behind as the stuck one on a busy machine, and is rightly dropped.
    bool through = false;
    for (int i = 0; i < 600 && !through; ++i) {
        sender.sendTo(station.udpPort(), testing::positionReport(kHtmlShip, 36.8123, -2.0456));
        std::this_thread::sleep_for(50ms);
        through = httpGet(station.httpPort(), "/api/dx", 10s).body.find("\"mmsi\":224111222") !=
                  std::string::npos;
    }
    ASSERT_TRUE(through) << "the station still handles datagrams";
    LiveClient reader(station.httpPort());
    ASSERT_TRUE(reader.upgraded());
    sender.sendTo(station.udpPort(), testing::positionReport(kShip, 43.2965, 5.3698));
    bool heard = false;
    while (auto message = reader.next(30s)) {
        if (message->find("\"mmsi\":227006760") != std::string::npos) {
            heard = true;
            break;
        }
    }
    EXPECT_TRUE(heard) << "the station tells its pages";
    // The stuck one: whatever it reads now ends in the server's close.
    for (int i = 0; i < 600 && !stuck.closed(); ++i) {
        stuck.next(100ms);
    }
    EXPECT_TRUE(stuck.closed());
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
}

// A client that sends request after request and reads none of the answers is dropped before
// they pile up in the station.
TEST_F(WebPageTest, ClientThatNeverReadsItsAnswersIsDropped) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    TcpClient greedy(station.httpPort(), 4096);
    std::string requests;
    for (int i = 0; i < 200; ++i) {
        requests += "GET /app.js HTTP/1.1\r\nHost: x\r\n\r\n";
    }
    bool refused = false;
    for (int round = 0; round < 50 && !refused; ++round) {
        refused = !greedy.send(requests);
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(refused) << "the station closed the connection";
    EXPECT_EQ(httpGet(station.httpPort(), "/api/status").status, 200);
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
}

TEST_F(WebPageTest, PortInUseIsToldOnceAndTheStationGoesOn) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    const std::string held = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));

    WebStation station({"--http", held}, false);
    UdpEndpoint sender;
    std::optional<std::string> raw;
    for (int i = 0; i < 100 && !raw; ++i) {
        sender.sendTo(station.udpPort(), "still here\r\n");
        raw = station.program().waitForLine(
            [](const std::string& l) { return l == "RAW\tstill here"; }, 100ms);
    }
    EXPECT_TRUE(raw) << "monitoring goes on without the page";
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
    EXPECT_EQ(station.program().errorLines(),
              std::vector<std::string>{"brenlow: the web page is not served: cannot listen on " +
                                       held + ": The bound address is already in use"});
    ::close(fd);
}

TEST_F(WebPageTest, BadHttpOptionIsAUsageError) {
    for (const char* value : {"8158", "127.0.0.1", "127.0.0.1:0", "127.0.0.1:65536",
                              "256.0.0.1:8158", "::1:8158", "host.example:8158", ":8158"}) {
        SCOPED_TRACE(value);
        testing::ChildProgram program(testing::kBrenlowProgram, {"--headless", "--http", value},
                                      {"XDG_CONFIG_HOME=/nonexistent"});
        EXPECT_EQ(program.waitForExit(10s), 2);
        ASSERT_FALSE(program.errorLines().empty());
        EXPECT_EQ(program.errorLines()[0],
                  "brenlow: --http: takes ADDR:PORT, such as 127.0.0.1:8158");
    }
}

}  // namespace
}  // namespace brenlow
