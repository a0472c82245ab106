// The web page's request handling: bytes as a client sends them go through the screening that
// runs before the HTTP library parses them, and a request that passes is answered as a GET of
// its target (parsed by QUrl, as the library does) from a station whose data holds radio text
// of every byte.
//
// Properties: the screening answers nothing or one of its 4xx statuses; an answer is 200, 400
// or 404; every JSON answer is JSON in plain ASCII with no control bytes (radio text escaped),
// and a refusal is short.
#include <QByteArray>
#include <QJsonDocument>
#include <QUrl>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "outputs/json_writer.h"
#include "web/web_api.h"

namespace {

using namespace brenlow;

// A station whose every text is as hostile as a datagram can make it.
class HostileData final : public WebData {
  public:
    HostileData() {
        std::string text;
        for (int c = 0; c < 256; ++c) {
            text += static_cast<char>(c);
        }
        text += "<I>HELLO</I></script>\"\\";
        hostile_ = text;
        item_.time = makeLocalTime(2024, 5, 1, 10, 0, 0);
        item_.km = 512;
        item_.json = "{\"event\":\"dx\",\"name\":";
        appendJsonString(item_.json, hostile_);
        item_.json += '}';
    }
    WebStatus status() const override {
        WebStatus s;
        s.version = s.callsign = s.log = hostile_;
        s.locator = "JM19HN";
        return s;
    }
    std::vector<WebItem> dx(std::optional<LocalTime> since, std::size_t limit) const override {
        return (since && *since >= item_.time) || limit == 0 ? std::vector<WebItem>{}
                                                             : std::vector<WebItem>{item_};
    }
    std::vector<WebItem> spots(std::optional<LocalTime> since, std::size_t limit) const override {
        return dx(since, limit);
    }
    WebRecords records() const override { return {item_, std::nullopt, item_, std::nullopt}; }
    std::vector<WebRangePoint> range(int hours) const override {
        check(hours >= 1 && hours <= 720, "range asked for 1 to 720 hours");
        // A log can hold what JSON cannot write.
        return {WebRangePoint{3, 512, 1.5, -2.25, 123456789, item_.time, 7},
                WebRangePoint{4, 600, std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(), 1, item_.time, 1}};
    }

  private:
    std::string hostile_;
    WebItem item_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const HostileData station;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const int screened = screenRequestHead(bytes);
    check(screened == 0 || screened == 400 || screened == 405 || screened == 414 || screened == 431,
          "screening answers nothing or a 4xx");
    if (screened != 0) {
        check(reasonPhrase(screened) != "Error", "a refusal has its reason phrase");
        return 0;
    }
    // The target of a request line that passed, or the whole input as a target.
    std::string_view target = bytes;
    const auto first = bytes.find(' ');
    const auto second = first == std::string_view::npos ? first : bytes.find(' ', first + 1);
    if (second != std::string_view::npos) {
        target = bytes.substr(first + 1, second - first - 1);
    }
    const QUrl url = QUrl::fromEncoded(QByteArray(target.data(), qsizetype(target.size())));
    const HttpAnswer answer = answerGet(station, url);
    check(answer.status == 200 || answer.status == 400 || answer.status == 404,
          "an answer is 200, 400 or 404");
    if (answer.contentType == "application/json") {
        for (const char c : answer.body) {
            check(static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F,
                  "JSON answers are printable ASCII");
        }
        QJsonParseError error{};
        QJsonDocument::fromJson(answer.body, &error);
        check(error.error == QJsonParseError::NoError, "JSON answers are JSON");
    } else if (answer.status != 200) {
        check(answer.body.size() < 100, "a refusal is short");
    }
    return 0;
}
