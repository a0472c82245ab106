/*
 * Feeds received text with its arrival times to StaticDataReader and compares the MMSI and name
 * pairs it calls back with. The table builds real sentences from message bits, then splits,
 * repeats, damages or delays them, and each case gets a new reader so that no half-finished
 * message carries over. Two further tests read a name straight from a complete payload and flood
 * the reader with first parts that are never finished.
 */
#include "receiver/static_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/payload_writer.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;
using test_support::message;
using test_support::sentence;

constexpr int32_t kShip = 244123456;

// Returns the two sentences of one type 5 message, first part at [0] and second at [1]. The id and
// channel are what ties the parts together, so cases vary them to make messages collide or stay
// apart.
std::vector<std::string> typeFive(int32_t mmsi, std::string_view name, char id = '3',
                                  char channel = 'B') {
    return test_support::staticDataSentences(mmsi, name, id, channel);
}

// One callback, with the name copied because the reader hands over only a view.
struct Heard {
    int32_t mmsi;
    std::string name;
    bool operator==(const Heard&) const = default;
};

// Each read: the text received and how long after the start.
struct Read {
    std::string text;
    // Counted from the start of the case, not from the read before it.
    std::chrono::milliseconds at{0};
};

struct Case {
    const char* name;
    std::vector<Read> reads;
    std::vector<Heard> heard;
};

std::vector<Case> cases() {
    // The trailing "@" characters are padding and must be gone from the name that is heard.
    const auto five = typeFive(kShip, "NORTHERN LIGHT@@@@@@");
    // Same id and channel as `five`, so its first part takes the place of the one still waiting.
    // `onA` shares only the id and can be open at the same time.
    const auto other = typeFive(211000001, "ELBE", '3', 'B');
    const auto onA = typeFive(211000002, "ON CHANNEL A", '3', 'A');
    const std::string crlf = "\r\n";
    auto badSecond = five[1];
    // Index 20 lies in the payload, which starts at 15 after "!AIVDM,2,2,3,B,". The checksum is
    // left as it was and so no longer fits.
    badSecond[20] = badSecond[20] == 'A' ? 'B' : 'A';
    // The second part again with a good checksum over a character outside the armour.
    std::string unarmouredSecond = five[1].substr(0, five[1].find('*'));
    unarmouredSecond[20] = '!';
    // Only the payload is cut out and wrapped again, which gives a new checksum. The 2 is the
    // number of fill bits: 424 bits need 71 characters of six bits, and 426 - 424 = 2.
    unarmouredSecond =
        sentence(unarmouredSecond.substr(15, unarmouredSecond.rfind(',') - 15), 2, 'B', 2, 2, "3");
    auto nineteen = message(19, 232004000, 312);
    nineteen.text(143, "CLASS B EXT");
    auto aton = message(21, 992351000, 272);
    aton.text(43, "EAST CARDINAL");
    auto partA = message(24, 235009000, 168);
    partA.text(40, "SEA SPRITE");
    // The two bits at 38 hold the part number. With 1 it is part B, whose text at bit 40 must not
    // be taken for a name.
    auto partB = message(24, 235009000, 168).put(38, 2, 1);
    partB.text(40, "NOT A NAME");
    // The name of type 5 takes 120 bits from bit 112 and ends at 232, so 200 bits cut it short.
    auto shortFive = message(5, kShip, 200);
    // A two-part binary message under the same id and channel as `five`.
    const std::string binary = message(8, 211000009, 500).payload();
    const std::string binaryFirst = sentence(binary.substr(0, 60), 0, 'B', 2, 1, "3");
    std::string lowerCase = sentence(nineteen) + crlf;
    // Only the last four characters qualify, the two checksum digits and CR LF. The payload has to
    // stay as it is, because upper and lower case stand for different values there.
    for (char& c : lowerCase) {
        c = static_cast<char>(
            c >= 'A' && c <= 'F' && &c > &lowerCase[lowerCase.size() - 5] ? c - 'A' + 'a' : c);
    }
    const Heard ship{kShip, "NORTHERN LIGHT"};
    // The time limit is inclusive: a second part 10 s after the first still joins, one at 10001 ms
    // does not. Those two cases also leave out the line ends, so the end of a read closes a
    // sentence as well.
    return {
        {"both parts in one datagram", {{five[0] + crlf + five[1] + crlf}}, {ship}},
        {"parts in two datagrams", {{five[0] + crlf}, {five[1] + crlf, 3s}}, {ship}},
        {"lines without cr", {{five[0] + "\n" + five[1]}}, {ship}},
        {"tag block before each part",
         {{"\\s:rx1,c:1700000000*7B\\" + five[0] + crlf + "\\s:rx1*00\\" + five[1] + crlf}},
         {ship}},
        {"parts 10 s apart", {{five[0]}, {five[1], 10s}}, {ship}},
        {"parts more than 10 s apart", {{five[0]}, {five[1], 10001ms}}, {}},
        {"second part first", {{five[1] + crlf + five[0] + crlf}}, {}},
        {"a part twice", {{five[0] + crlf + five[0] + crlf + five[1] + crlf}}, {ship}},
        {"missing second part, then another message",
         {{five[0] + crlf + other[0] + crlf + other[1] + crlf}},
         {{211000001, "ELBE"}}},
        {"interleaved on two channels",
         {{five[0] + crlf + onA[0] + crlf + five[1] + crlf + onA[1] + crlf}},
         {ship, {211000002, "ON CHANNEL A"}}},
        {"another message begun under the same id",
         {{five[0] + crlf + binaryFirst + crlf + five[1] + crlf}},
         {}},
        {"checksum in lower case", {{lowerCase}}, {{232004000, "CLASS B EXT"}}},
        {"bad checksum on the second part", {{five[0] + crlf + badSecond + crlf}}, {}},
        {"a second part outside the armour is passed over",
         {{five[0] + crlf + unarmouredSecond + crlf + five[1] + crlf}},
         {ship}},
        {"type 19", {{sentence(nineteen) + crlf}}, {{232004000, "CLASS B EXT"}}},
        {"type 21", {{sentence(aton) + crlf}}, {{992351000, "EAST CARDINAL"}}},
        {"type 24 part A", {{sentence(partA) + crlf}}, {{235009000, "SEA SPRITE"}}},
        {"type 24 part B names nothing", {{sentence(partB) + crlf}}, {}},
        {"position report", {{sentence(test_support::positionReport(kShip, 43, 5)) + crlf}}, {}},
        {"too short to hold the name", {{sentence(shortFive) + crlf}}, {}},
        {"not a sentence", {{"$GPGGA,1,2,3*00\r\nhello\r\n!AIVDM\r\n,,,,,,*\r\n"}}, {}},
    };
}

TEST(StaticDataReader, JoinsPartsAndReadsNames) {
    for (const Case& c : cases()) {
        std::vector<Heard> heard;
        StaticDataReader reader([&heard](int32_t mmsi, std::string_view name) {
            heard.push_back({mmsi, std::string(name)});
        });
        const LocalTime start{std::chrono::hours(1000)};
        for (const Read& r : c.reads) {
            // One reader takes all reads of a case, so an open first part can wait for a later
            // read.
            reader.read(r.text, start + r.at);
        }
        EXPECT_EQ(heard, c.heard) << c.name;
    }
}

TEST(StaticDataReader, NameOfAWholePayload) {
    const std::string five = message(5, kShip, 424).text(112, "NORTHERN LIGHT").payload();
    std::string unarmoured = five;
    // The name ends at bit 232, within character 38. Character 40 starts at bit 240, so the
    // payload is refused for damage the name itself does not have.
    unarmoured[40] = '!';  // past the name
    struct Case {
        const char* name;
        std::string payload;
        bool named;
    };
    const Case cases[] = {
        {"type 5", five, true},
        {"a character outside the armour", unarmoured, false},
        {"part B", message(24, kShip, 168).put(38, 2, 1).text(40, "NOT A NAME").payload(), false},
    };
    for (const Case& c : cases) {
        int32_t mmsi = 0;
        std::string name;
        EXPECT_EQ(StaticDataReader::nameOf(c.payload, mmsi, name), c.named) << c.name;
        // The outputs are checked only on success; nothing is expected of them after a refusal.
        if (c.named) {
            EXPECT_EQ(mmsi, kShip) << c.name;
            EXPECT_EQ(name, "NORTHERN LIGHT") << c.name;
        }
    }
}

// A sender repeating first parts with ever new ids and channels never grows the reader.
TEST(StaticDataReader, OpenMessagesAreBounded) {
    int heard = 0;
    StaticDataReader reader([&heard](int32_t, std::string_view) { ++heard; });
    const LocalTime start{};
    const std::string channels = "ABCDEFGHIJ12";
    for (int i = 0; i < 1000; ++i) {
        const char id = static_cast<char>('0' + i % 10);
        // Ten ids and twelve channels give 120 different pairs, so the 1000 first parts go through
        // all of them several times.
        const char channel = channels[static_cast<std::size_t>(i / 10) % channels.size()];
        reader.read(typeFive(kShip, "X", id, channel)[0], start + std::chrono::milliseconds(i));
    }
    // The newest open message is still there to be finished.
    reader.read(typeFive(kShip, "LAST ONE", '9', channels[99 % channels.size()])[1],
                start + 1000ms);
    // The last first part came from i = 999, with id '9' and channel index 99 % 12 = 3, and the
    // second part sent at 1000 ms matches it. One callback means that this message was kept and
    // that none of the others was reported.
    EXPECT_EQ(heard, 1);
}

}  // namespace
}  // namespace brenlow
