/*
 * Feeds byte chunks to StreamLineSplitter as a stream connection would deliver them, and checks
 * the lines it hands on. A line may span several reads or share one with others, and comes out
 * ending in CR LF whichever line end it had. Lines past the length limit are dropped whole and
 * counted, and reset() forgets whatever the last read left unfinished.
 */
#include "receiver/stream_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenlow {
namespace {

const std::string kSentence = "!AIVDM,1,1,,B,15MgK45P3@G?fl0E`JbR0OwT0@MS,0*5C";

struct SplitCase {
    const char* name;
    std::vector<std::string> reads;  // the bytes of each read, in order
    std::vector<std::string> datagrams;
    // Lines dropped for their length, each counted once however many reads it took.
    uint64_t overlong = 0;
};

std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

const std::vector<SplitCase>& splitCases() {
    // The limit of 1024 does not count the line end. Three reads of 700 and the "tail" form one
    // over-long line: it counts once, nothing of it is passed on, and "b" after its LF is read
    // normally.
    static const std::vector<SplitCase> cases = {
        // line ends
        {"lf", {kSentence + "\n"}, {kSentence + "\r\n"}},
        {"crlf", {kSentence + "\r\n"}, {kSentence + "\r\n"}},
        {"two lines in one read", {"a\r\nb\n"}, {"a\r\n", "b\r\n"}},
        {"cr alone is kept", {"a\rb\n"}, {"a\rb\r\n"}},
        {"only the last cr goes", {"a\r\r\n"}, {"a\r\r\n"}},
        {"empty lines skipped", {"\n\r\n\n", "a\n"}, {"a\r\n"}},
        {"no line end yet", {kSentence}, {}},
        // lines cut between reads
        {"cut in the middle",
         {kSentence.substr(0, 10), kSentence.substr(10) + "\r\n"},
         {kSentence + "\r\n"}},
        {"cut between cr and lf", {"a\r", "\n"}, {"a\r\n"}},
        {"byte by byte", {"a", "b", "\r", "\n", "c", "\n"}, {"ab\r\n", "c\r\n"}},
        {"bytes kept as they are",
         {std::string("\xE9\0x", 3) + "\n"},
         {std::string("\xE9\0x\r\n", 5)}},
        // length limit
        {"longest", {repeat('x', 1024) + "\r\n"}, {repeat('x', 1024) + "\r\n"}},
        {"longest with lf", {repeat('x', 1024) + "\n"}, {repeat('x', 1024) + "\r\n"}},
        {"longest+", {repeat('x', 1025) + "\n", "a\n"}, {"a\r\n"}, 1},
        {"longest+ with cr", {repeat('x', 1025) + "\r\n", "a\n"}, {"a\r\n"}, 1},
        {"over-long over many reads",
         {repeat('x', 700), repeat('x', 700), repeat('x', 700), "tail\r\nb\n"},
         {"b\r\n"},
         1},
        {"over-long then a line in the same read", {repeat('x', 5000) + "\nb\r\n"}, {"b\r\n"}, 1},
    };
    return cases;
}

TEST(StreamLineSplitterTest, SplitsReadsIntoDatagrams) {
    for (const SplitCase& c : splitCases()) {
        std::vector<std::string> got;
        // The callback gets a view, so the bytes are copied into `got` at once.
        StreamLineSplitter splitter([&got](std::string_view d) { got.emplace_back(d); });
        for (const std::string& read : c.reads) {
            splitter.feed(read);
        }
        EXPECT_EQ(got, c.datagrams) << c.name;
        EXPECT_EQ(splitter.overlongLines(), c.overlong) << c.name;
    }
}

TEST(StreamLineSplitterTest, ResetDropsThePartialLine) {
    std::vector<std::string> got;
    StreamLineSplitter splitter([&got](std::string_view d) { got.emplace_back(d); });
    splitter.feed("half of a line");
    splitter.reset();
    splitter.feed("next\n");
    // 2000 characters without a line end put the splitter into discarding. Without the reset,
    // "last" would be taken for the end of that line and lost.
    splitter.feed(repeat('x', 2000));
    splitter.reset();  // a line being discarded ends with its connection too
    splitter.feed("last\n");
    EXPECT_EQ(got, (std::vector<std::string>{"next\r\n", "last\r\n"}));
}

}  // namespace
}  // namespace brenlow
