// End-to-end: the built `brenlow --headless` serving its web page on loopback, read with a
// plain HTTP client, sent malformed requests, and listened to over the live WebSocket.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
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
        R"re(^\[\{"event":"dx","time":"[-0-9T:.]+[+-]\d\d:\d\d","mmsi":224111222,"type":19,"repeat":0,)re"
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
        R"("udp_port":([0-9]+),"udpPort":\1,"datagrams_last_minute":2,"datagramsLastMinute":2,)"
        R"("last_datagram":("[-0-9T:.]+[+-][0-9]{2}:[0-9]{2}"),"lastDatagram":\2,"uptime":[0-9]+,)"
        R"("spots_sent":0,"spotsSent":0,"log":"log: brenlow\.sqlite, [0-9]+ DX","feeds":"",)"
        R"("opening":"[^"]*","spots":"on","spot_host":"127\.0\.0\.1:7350",)"
        R"("spotHost":"127\.0\.0\.1:7350","spots_failed":0,"spotsFailed":0,"spot_error":"",)"
        R"("spotError":"","datagrams":2,"dx":2\}$)");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(status.body, m, statusShape)) << status.body;
    EXPECT_EQ(std::stoi(m[1]), station.udpPort());

    // Each list after a time holds only what came later.
    // A time as the API gave it, its zone's offset included, or without it.
    const std::string firstTime = dx.substr(dx.find("\"time\":\"") + 8, 29);
    const std::string offset = firstTime.substr(23);
    EXPECT_EQ(httpGet(station.httpPort(), "/api/dx?since=" + firstTime.substr(0, 23)).body, "[]");
    EXPECT_EQ(httpGet(station.httpPort(), "/api/dx?since=" + firstTime.substr(0, 23) +
                                              (offset[0] == '+' ? "%2B" : "-") + offset.substr(1))
                  .body,
              "[]");
    EXPECT_EQ(httpGet(station.httpPort(), "/api/spots").body, "[]");
    EXPECT_EQ(httpGet(station.httpPort(), "/api/records").body,
              R"({"confirmed_today":null,"confirmedToday":null,"direct_today":null,)"
              R"("directToday":null,"confirmed_all_time":null,"confirmedAllTime":null,)"
              R"("direct_all_time":null,"directAllTime":null})")
        << "a first-heard DX is no record";
    const std::string range = httpGet(station.httpPort(), "/api/range?hours=1").body;
    EXPECT_EQ(range.rfind(R"({"hours":1,"sectors":[{"sector":)", 0), 0u) << range;
    EXPECT_NE(range.find("\"mmsi\":227006760"), std::string::npos) << range;
    EXPECT_NE(range.find("\"mmsi\":224111222"), std::string::npos) << range;

    // One snapshot: the stop line counts what the status counted.
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
    EXPECT_EQ(station.program().errorLines(), std::vector<std::string>{});
    EXPECT_EQ(station.program().allErrorLines().back(),
              "brenlow stopped: 2 datagrams, 2 DX, 0 spots sent, 0 spots failed");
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
                          Case{"/style.css", "text/css; charset=utf-8", "#map"},
                          // Debian's Chart.js, built in: the page draws its charts offline.
                          Case{"/chart.js", "text/javascript; charset=utf-8", "Chart.js v"}}) {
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
        // a bare LF ends a line as CRLF does: nothing hides behind it
        {"bare LF, bad version and NUL",
         std::string("GET /api/status HTTP/9.9\nHost: x\x00y\n\n", 36), 400},
        {"bare LF, NUL in a header",
         std::string("GET /api/status HTTP/1.1\nHost: 127.0.0.1\nX: \x00\n\n", 47), 400},
        {"bare LF, header too large",
         "GET / HTTP/1.1\nHost: 127.0.0.1\nX-Big: " + std::string(20000, 'a') + "\n\n", 431},
        {"bare LF, long header line",
         "GET /api/status HTTP/1.1\nHost: 127.0.0.1\nX-Long: " + std::string(7000, 'a') + "\n\n",
         200},
        // good requests for nothing
        {"unknown path", "GET /etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404},
        {"climbing path", "GET /../../etc/passwd HTTP/1.1\r\n" + host + "\r\n", 404},
        {"bad since", "GET /api/dx?since=yesterday HTTP/1.1\r\n" + host + "\r\n", 400},
        {"impossible since", "GET /api/dx?since=2026-02-31T00:00:00 HTTP/1.1\r\n" + host + "\r\n",
         400},
        {"since in UTC", "GET /api/dx?since=2026-02-01T00:00:00Z HTTP/1.1\r\n" + host + "\r\n",
         200},
        {"since in another zone",
         "GET /api/dx?since=2026-02-01T00:00:00.5-03:30 HTTP/1.1\r\n" + host + "\r\n", 200},
        {"since with an impossible offset",
         "GET /api/dx?since=2026-02-01T00:00:00%2B24:00 HTTP/1.1\r\n" + host + "\r\n", 400},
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

// A keep-alive client that asked once and went quiet is cut off once no request came for a
// whole time-out (checked each time-out: after one to two of them), not kept for ever: 64 of
// them would lock the page out.
TEST_F(WebPageTest, AQuietKeepAliveClientIsCutOffAfterItsTime) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    TcpClient quiet(station.httpPort());
    ASSERT_TRUE(quiet.send("GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    const auto answered = std::chrono::steady_clock::now();
    const std::string answer = quiet.receiveUntil(
        [](const std::string& b) { return testing::parseResponse(b).complete; }, 5s);
    EXPECT_EQ(testing::parseResponse(answer).status, 200);
    const std::chrono::milliseconds timeout(WebServer::kRequestTimeoutMs);
    EXPECT_EQ(quiet.receiveFor(3 * timeout), "");
    const auto after = std::chrono::steady_clock::now() - answered;
    EXPECT_TRUE(quiet.closed());
    EXPECT_GE(after, timeout - 1s) << "cut off before its time";
    // A loaded machine may serve the timer late; well short of a third time-out all the same.
    EXPECT_LE(after, 2 * timeout + 5s);
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
}

// The screening sees the head as it accumulates: split anywhere, it gets the answer of the
// head sent whole.
TEST_F(WebPageTest, AHeadSplitAnywhereGetsTheAnswerOfAWholeOne) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    const std::string whole = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const std::string refused = "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nX: \x01\r\n\r\n";
    struct Case {
        const char* name;
        std::string request;
        std::size_t splitAt;
        int status;
    };
    const std::vector<Case> cases = {
        {"after the request line", whole, whole.find("Host"), 200},
        {"in the request line", whole, 7, 200},
        {"in the header name", whole, whole.find("Host") + 2, 200},
        {"between CR and LF", whole, whole.find("\r\n") + 1, 200},
        {"before the blank line", whole, whole.size() - 2, 200},
        {"a bad header after the split", refused, refused.find("X:"), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpClient client(station.httpPort());
        ASSERT_TRUE(client.send(c.request.substr(0, c.splitAt)));
        // Long enough for the station to read the first piece on its own.
        std::this_thread::sleep_for(300ms);
        ASSERT_TRUE(client.send(c.request.substr(c.splitAt)));
        const HttpResponse r = testing::parseResponse(client.receiveUntil(
            [](const std::string& b) { return testing::parseResponse(b).complete; }, 5s));
        EXPECT_EQ(r.status, c.status) << r.head;
    }
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
}

// A client that asks to close, or speaks HTTP/1.0 without keep-alive, has the connection
// closed after its answer, long before the idle cut-off; others keep theirs.
TEST_F(WebPageTest, ConnectionCloseAndHttp10EndAfterTheAnswer) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    struct Case {
        const char* name;
        std::string request;
        bool closes;
    };
    const std::vector<Case> cases = {
        {"close", "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", true},
        {"close among others",
         "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: TE, Close\r\n\r\n", true},
        {"HTTP/1.0", "GET /api/status HTTP/1.0\r\n\r\n", true},
        {"HTTP/1.0 with its Host", "GET /api/status HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n", true},
        {"HTTP/1.0 keep-alive",
         "GET /api/status HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: keep-alive\r\n\r\n", false},
        {"HTTP/1.1", "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpClient client(station.httpPort());
        ASSERT_TRUE(client.send(c.request));
        // Read to the end, as such a client does; well within the idle cut-off.
        const std::string answer =
            c.closes
                ? client.receiveFor(std::chrono::milliseconds(WebServer::kRequestTimeoutMs / 2))
                : client.receiveUntil(
                      [](const std::string& b) { return testing::parseResponse(b).complete; }, 5s);
        const HttpResponse r = testing::parseResponse(answer);
        EXPECT_EQ(r.status, 200) << answer.substr(0, 300);
        EXPECT_TRUE(r.complete);
        EXPECT_EQ(client.closed(), c.closes);
        EXPECT_EQ(r.header("Connection") == "close", c.closes) << r.head;
    }
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
}

// A page of another site reaches the station by a name of its own pointed at this address
// (DNS rebinding): only the listening address, localhost, the machine's names and the names
// the operator lists are answered; a live socket's Origin matches, scheme and all.
TEST_F(WebPageTest, OnlyThisMachinesNamesAreAnswered) {
    WebStation station({}, true, std::nullopt, "HttpHosts=ais.example.org, pi.lan\r\n");
    ASSERT_TRUE(station.waitUntilServing());
    const std::string port = ":" + std::to_string(station.httpPort());
    char machine[256] = {};
    ::gethostname(machine, sizeof machine - 1);
    const std::string upgrade =
        "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
    struct Case {
        const char* name;
        std::string headers;
        std::string target;
        int status;
    };
    const std::vector<Case> cases = {
        {"the address", "Host: 127.0.0.1" + port + "\r\n", "/api/status", 200},
        {"localhost", "Host: LocalHost" + port + "\r\n", "/api/status", 200},
        {"the machine's name", "Host: " + std::string(machine) + port + "\r\n", "/api/status", 200},
        {"a listed name", "Host: ais.example.org\r\n", "/api/status", 200},
        {"a listed name, another way", "Host: PI.LAN.:80\r\n", "/api/status", 200},
        {"another name", "Host: evil.example" + port + "\r\n", "/api/status", 421},
        {"another address", "Host: 10.1.2.3" + port + "\r\n", "/api/status", 421},
        {"a listed name's part", "Host: example.org\r\n", "/api/status", 421},
        {"no host", "", "/api/status", 400},
        {"two hosts", "Host: 127.0.0.1\r\nHost: evil.example\r\n", "/api/status", 400},
        {"live for another name",
         "Host: evil.example" + port + "\r\nOrigin: http://evil.example" + port + "\r\n" + upgrade,
         "/api/live", 421},
        {"live from another scheme",
         "Host: 127.0.0.1" + port + "\r\nOrigin: https://127.0.0.1" + port + "\r\n" + upgrade,
         "/api/live", 403},
        {"live from another port",
         "Host: 127.0.0.1" + port + "\r\nOrigin: http://127.0.0.1:1\r\n" + upgrade, "/api/live",
         403},
        {"live from the page",
         "Host: 127.0.0.1" + port + "\r\nOrigin: http://127.0.0.1" + port + "\r\n" + upgrade,
         "/api/live", 101},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TcpClient client(station.httpPort());
        client.send("GET " + c.target + " HTTP/1.1\r\n" + c.headers + "\r\n");
        const std::string answer = client.receiveUntil(
            [](const std::string& b) {
                return testing::parseResponse(b).complete ||
                       (b.rfind("HTTP/1.1 101", 0) == 0 && b.find("\r\n\r\n") != std::string::npos);
            },
            5s);
        EXPECT_EQ(std::atoi(answer.c_str() + 9), c.status) << answer.substr(0, 300);
    }
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
}

// The page only listens: the first data frame, whole or begun, ends its live socket before any
// of it piles up; control frames are answered as ever.
TEST_F(WebPageTest, LiveSocketTakesNoDataFrames) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    using testing::LiveClient;
    const std::string chunk(60000, 'a');
    struct Case {
        const char* name;
        std::string frames;
    };
    const std::vector<Case> cases = {
        {"a text message", LiveClient::clientFrame(1, "hello")},
        {"a binary message", LiveClient::clientFrame(2, "hello")},
        {"a text message begun and continued", LiveClient::clientFrame(1, "a", false) +
                                                   LiveClient::clientFrame(0, chunk, false) +
                                                   LiveClient::clientFrame(0, chunk, false)},
        {"a 20 MB frame", LiveClient::clientFrame(2, std::string(20 << 20, 'b'))},
        {"an unmasked close", std::string("\x88\x00", 2)},
        {"a ping too long", LiveClient::clientFrame(9, std::string(126, 'p'))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveClient client(station.httpPort());
        ASSERT_TRUE(client.upgraded());
        std::thread sender([&] { client.send(c.frames); });
        // Status events come each second while it stays open.
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        while (!client.closed() && std::chrono::steady_clock::now() < deadline) {
            client.nextFrame(1s);
        }
        EXPECT_TRUE(client.closed());
        sender.join();
    }
    // Ping is answered and close is echoed; the socket stays open between them.
    LiveClient client(station.httpPort());
    ASSERT_TRUE(client.upgraded());
    client.send(LiveClient::clientFrame(9, "are you there"));
    std::optional<std::pair<int, std::string>> frame;
    while ((frame = client.nextFrame(5s)) && frame->first != 10) {
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->second, "are you there");
    client.send(LiveClient::clientFrame(8, std::string("\x03\xe8", 2)));
    while ((frame = client.nextFrame(5s)) && frame->first != 8) {
    }
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->second, std::string("\x03\xe8", 2));
    EXPECT_EQ(httpGet(station.httpPort(), "/api/status").status, 200);
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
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

// A burst of DX keeps the station busy: every page that reads keeps its live socket and hears
// every DX the station printed; only the one that does not read is dropped.
TEST_F(WebPageTest, ABusyStationDropsOnlyThePageThatFallsBehind) {
    const std::string events = (std::filesystem::temp_directory_path() /
                                ("brenlow-web-burst-" + std::to_string(::getpid()) + ".events"))
                                   .string();
    WebStation station({"--json"}, true, events);
    ASSERT_TRUE(station.waitUntilServing());
    constexpr int kReaders = 3;
    constexpr int32_t kFirst = 300000000;
    constexpr int kSent = 20000;
    LiveClient stuck(station.httpPort(), 4096);
    ASSERT_TRUE(stuck.upgraded());
    struct Reader {
        std::unique_ptr<LiveClient> client;
        std::set<int32_t> heard;  // the thread's until it is joined
        std::atomic<bool> heardLast = false, closed = false;
        std::thread thread;
    };
    std::vector<Reader> readers(kReaders);
    std::atomic<bool> listening = true;
    for (Reader& r : readers) {
        r.client = std::make_unique<LiveClient>(station.httpPort());
        ASSERT_TRUE(r.client->upgraded());
    }
    for (Reader& r : readers) {
        r.thread = std::thread([&r, &listening] {
            while (listening && !r.client->closed()) {
                const auto message = r.client->next(100ms);
                for (auto at = message ? message->find("{\"event\":\"dx\"") : std::string::npos;
                     at != std::string::npos; at = message->find("{\"event\":\"dx\"", at + 1)) {
                    r.heard.insert(
                        std::atoi(message->c_str() + message->find("\"mmsi\":", at) + 7));
                }
                r.heardLast = r.heard.count(kShip) > 0;
            }
            r.closed = r.client->closed();
        });
    }
    UdpEndpoint sender;
    for (int i = 0; i < kSent; ++i) {
        sender.sendTo(station.udpPort(), testing::positionReport(kFirst + i, 45.1, 9.3));
        if (i % 500 == 499) {
            std::this_thread::sleep_for(2ms);  // the station's socket buffer is not the test
        }
    }
    // One more after them all: once every reader heard it, it heard what came before.
    bool allHeard = false;
    for (int i = 0; i < 600 && !allHeard; ++i) {
        sender.sendTo(station.udpPort(), testing::positionReport(kShip, 43.2965, 5.3698));
        std::this_thread::sleep_for(100ms);
        allHeard = std::all_of(readers.begin(), readers.end(),
                               [](const Reader& r) { return r.closed || r.heardLast; });
    }
    listening = false;
    for (Reader& r : readers) {
        r.thread.join();
    }
    for (int i = 0; i < 600 && !stuck.closed(); ++i) {
        stuck.next(100ms);
    }
    EXPECT_TRUE(stuck.closed()) << "the page that does not read is dropped";
    EXPECT_EQ(station.program().stop(SIGTERM), 0);
    std::set<int32_t> printed;
    std::ifstream in(events);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("{\"event\":\"dx\"", 0) == 0) {
            printed.insert(std::atoi(line.c_str() + line.find("\"mmsi\":") + 7));
        }
    }
    std::filesystem::remove(events);
    printed.insert(kShip);
    for (const Reader& r : readers) {
        EXPECT_FALSE(r.closed) << "a page that reads is never dropped";
        EXPECT_EQ(r.heard.size(), printed.size());
        EXPECT_TRUE(r.heard == printed);
    }
    EXPECT_GT(printed.size(), std::size_t{kSent / 2}) << "the burst reached the station";
}

// A client that sends request after request and reads none of the answers is dropped before
// they pile up in the station.
TEST_F(WebPageTest, ClientThatNeverReadsItsAnswersIsDropped) {
    WebStation station;
    ASSERT_TRUE(station.waitUntilServing());
    TcpClient greedy(station.httpPort(), 4096);
    std::string requests;
    for (int i = 0; i < 200; ++i) {
        requests += "GET /app.js HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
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
