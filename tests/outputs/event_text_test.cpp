/*
 * Checks that control bytes other than TAB come out as \xNN in text lines, first on
 * escapeControlBytes itself, then through the log's own methods and through a datagram given to
 * the form. The function hands back either the given text itself or what it built in scratch, so
 * both must outlive the result.
 */
#include "outputs/event_text.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "outputs/event_log.h"
#include "support/form1_harness.h"

namespace brenlow {
namespace {

using namespace std::string_literals;

// The s suffix keeps the NUL in "a\0b", where a plain literal would end the string there. A
// backslash is left alone, so the escaping cannot be undone: a written \x0A and a real line feed
// both print as \x0A.
TEST(EscapeControlBytes, EveryControlByteButTabAndDelAsHex) {
    struct Case {
        const char* name;
        std::string text;
        std::string expected;
    } cases[] = {
        // unchanged
        {"empty", "", ""},
        {"plain sentence", "!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C",
         "!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C"},
        {"TAB stays", "a\tb", "a\tb"},
        {"lowest printable", " ", " "},
        {"highest printable", "~", "~"},
        {"high bytes stay", "\x80\xE9\xFF", "\x80\xE9\xFF"},
        // escaped
        {"NUL", "a\0b"s, "a\\x00b"},
        {"highest control", "\x1F", "\\x1F"},
        {"line feed", "x\nSPOT\tAIS|EVIL", "x\\x0ASPOT\tAIS|EVIL"},
        {"CR LF at the end", "x\r\n", "x\\x0D\\x0A"},
        {"ESC starts a terminal sequence", "\x1B[2J", "\\x1B[2J"},
        {"DEL", "\x7F", "\\x7F"},
        {"backslash itself stays", "\\x0A\n", "\\x0A\\x0A"},
        {"only control bytes", "\x01\x02", "\\x01\\x02"},
    };
    for (const Case& c : cases) {
        std::string scratch;
        EXPECT_EQ(escapeControlBytes(c.text, scratch), c.expected) << c.name;
    }
}

TEST(EscapeControlBytes, TextWithoutControlBytesIsNotCopied) {
    const std::string text = "RAW line";
    std::string scratch;
    EXPECT_EQ(escapeControlBytes(text, scratch).data(), text.data());
    EXPECT_TRUE(scratch.empty());
}

// A datagram can neither start a line of its own nor reach the terminal raw, whatever tag
// carries its text.
struct EventLineTest : Form1Fixture, ::testing::Test {
    std::ostringstream out;
};

// Calls the event methods directly, so that the text of each tag tried here can hold control
// bytes.
TEST_F(EventLineTest, EveryTagEscapesItsText) {
    {
        AttachedEventLog log(form, out, true);
        StationEvents& events = log.log;
        events.rawLine("x\nSPOT\tAIS|EVIL\r");
        events.spotsLine("spots\x7F");
        events.bestCaption("best\x01");
        events.countCaption("count\x1F");
        SpotOutcome spot;
        spot.datagram = "AIS|A\nB|\0"s;
        events.spot(spot);
    }
    EXPECT_EQ(out.str(),
              "RAW\tx\\x0ASPOT\tAIS|EVIL\\x0D\n"
              "SPOTS\tspots\\x7F\n"
              "BEST\tbest\\x01\n"
              "COUNT\tcount\\x1F\n"
              "SPOT\tAIS|A\\x0AB|\\x00\n");
}

// Only the CR LF at the end is cut; the line feed inside stays part of the text and is escaped,
// which leaves one line of output.
TEST_F(EventLineTest, ADatagramCannotStartALineOfItsOwn) {
    {
        AttachedEventLog log(form, out, true);
        form.Winsock1_DataArrival("x\nSPOT\tAIS|EVIL|JM19HN|161975|1|AA00AA|0|1.0|X\r\n");
    }
    EXPECT_EQ(out.str(), "RAW\tx\\x0ASPOT\tAIS|EVIL|JM19HN|161975|1|AA00AA|0|1.0|X\n");
}

}  // namespace
}  // namespace brenlow
