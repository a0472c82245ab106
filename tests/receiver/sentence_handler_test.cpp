/*
 * Runs single sentences through HANDLE_MESSAGE and checks three things after each: the result
 * code, the payload and channel it leaves behind, and the trace lines it writes. The payload and
 * channel are passed in again on each call, so a first part leaves its text there and the second
 * part is appended to it, which makes the order of the calls part of what is tested. A manual
 * clock and a fake file system make the trace text exact. The last test checks readInteger16 on
 * its own, with the rounding, range and syntax rules that the fragment fields depend on.
 */
#include "receiver/sentence_handler.h"

#include <gtest/gtest.h>

#include "ais/sentence.h"

#include <string>
#include <vector>

#include "platform/trace_log.h"
#include "support/fakes.h"

namespace brenlow {
namespace {

// The fixture's clock time as the trace prints it, with the 7 milliseconds padded to "007" and a
// space before the text. It must change together with the clock's start value.
constexpr const char* kStamp = "14/12/2024 09:05:03.007 ";
constexpr const char* kEnter = "  Entra en HANDLE_MESSAGE";
constexpr const char* kLeave = "  Sale de HANDLE_MESSAGE";

constexpr const char* kSingle = "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C";
constexpr const char* kFirst =
    "!AIVDM,2,1,3,B,55P5TL01VIaAL@7WKO@mBplU@<PDhh000000001S;AJ::4A80?4i@E53,0*3E";
constexpr const char* kSecond = "!AIVDM,2,2,3,B,1@0000000000000,2*55";
// The sixth field of kFirst, which has to stay identical to it because the joining tests compare
// against this copy.
constexpr const char* kFirstPayload = "55P5TL01VIaAL@7WKO@mBplU@<PDhh000000001S;AJ::4A80?4i@E53";

struct SentenceHandlerTest : ::testing::Test {
    // The clock and the file system stand before the trace because it is constructed from them,
    // and members are constructed in the order of declaration.
    ManualClock clock{makeLocalTime(2024, 12, 14, 9, 5, 3, 7)};
    FakeFileSystem fs;
    TraceLog trace{clock, fs};
    // Carried from one handle() call to the next within a test, as the joining of parts needs.
    // Each test begins with both texts empty.
    std::string payload;
    std::string channel;

    void SetUp() override {
        trace.setDataFolder("/d");
        fs.directories.insert("/d");
        trace.setEnabled(true);
    }

    int16_t handle(const std::string& sentence) {
        return HANDLE_MESSAGE(sentence, payload, channel, trace);
    }

    // Returns the trace written so far and starts afresh.
    std::string takeTrace() {
        // The subscript adds an empty entry when nothing was traced, so a silent call reads as "".
        // Clearing afterwards makes the next call return only what was written in between.
        std::string text = fs.files["/d/Trace.txt"];
        fs.files.clear();
        return text;
    }

    // Builds the expected trace file: each text gets the same stamp, since the clock is not moved,
    // and ends in CR LF.
    static std::string lines(const std::vector<std::string>& texts) {
        std::string out;
        for (const auto& t : texts) {
            out += kStamp + t + "\r\n";
        }
        return out;
    }
};

TEST_F(SentenceHandlerTest, SinglePartWithGoodChecksumIsComplete) {
    EXPECT_EQ(handle(kSingle), 0);
    EXPECT_EQ(payload, "177KQJ5000G?tO`K>RA1wUbN0TKH");
    EXPECT_EQ(channel, "B");
    EXPECT_EQ(takeTrace(), lines({kEnter, kLeave}));
}

// A wrong checksum on a single part gives 7, but the payload and channel are overwritten all the
// same, so a caller has to look at the result before using them. The trace still shows the normal
// exit line.
TEST_F(SentenceHandlerTest, MismatchedChecksumStillReplacesPayloadAndChannel) {
    // lower-case digits of an otherwise right checksum: texts are compared exactly
    EXPECT_EQ(handle("!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*2a"), 7);
    EXPECT_EQ(handle("!AIVDM,1,1,,A,1P000Oh1IT1svTP2r:43grwb0Eq4,0*2A"), 7);
    EXPECT_EQ(payload, "1P000Oh1IT1svTP2r:43grwb0Eq4");
    EXPECT_EQ(channel, "A");
    EXPECT_EQ(takeTrace(), lines({kEnter, kLeave, kEnter, kLeave}));
}

// Code 9 stands for fields that are missing or cannot be read as a number, code 8 for a sentence
// without "*". The fields are counted first: the first case has six fields and no "*" and gives 9,
// while the same text with a seventh field gives 8. A count of 40000 is past 32767 and so reads as
// an overflow.
TEST_F(SentenceHandlerTest, FailuresWriteTheErrorLineInsteadOfTheExitLine) {
    struct Case {
        const char* sentence;
        int16_t result;
        std::string traceLine;
    };
    const Case cases[] = {
        {"!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D", 9,
         "  ERR_HANDLEMESSAGE (9) !AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D-Subscript out of "
         "range"},
        {"", 9, "  ERR_HANDLEMESSAGE (9) -Subscript out of range"},
        {"!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0", 8,
         "  ERR_HANDLEMESSAGE (not 9) 8-!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0"},
        // the missing "*" is found before the count is read
        {"!AIVDM,x,1,,A,P,0", 8, "  ERR_HANDLEMESSAGE (not 9) 8-!AIVDM,x,1,,A,P,0"},
        {"!AIVDM,one,1,,A,P,0*00", 9,
         "  ERR_HANDLEMESSAGE (9) !AIVDM,one,1,,A,P,0*00-Type mismatch"},
        {"!AIVDM,1,,,A,P,0*00", 9, "  ERR_HANDLEMESSAGE (9) !AIVDM,1,,,A,P,0*00-Type mismatch"},
        {"!AIVDM,2,40000,,A,P,0*00", 9,
         "  ERR_HANDLEMESSAGE (9) !AIVDM,2,40000,,A,P,0*00-Overflow"},
        {",,,,,,", 8, "  ERR_HANDLEMESSAGE (not 9) 8-,,,,,,"},
    };
    for (const Case& c : cases) {
        // Each case starts from state of its own, which the failure must leave alone.
        std::string casePayload = "before";
        std::string caseChannel = "C";
        EXPECT_EQ(HANDLE_MESSAGE(c.sentence, casePayload, caseChannel, trace), c.result)
            << c.sentence;
        // An exact comparison, so an exit line written after the error line would fail here too.
        EXPECT_EQ(takeTrace(), lines({kEnter, c.traceLine})) << c.sentence;
        EXPECT_EQ(casePayload, "before") << c.sentence;
        EXPECT_EQ(caseChannel, "C") << c.sentence;
    }
}

// Both parts carry channel B, yet the channel stays "A" from the single-part sentence before them:
// only single parts set it.
TEST_F(SentenceHandlerTest, TwoPartsAreJoinedAndKeepTheLastSinglePartChannel) {
    ASSERT_EQ(handle("!AIVDM,1,1,,A,13u?etPv2;0n:dDPwUM1U1Cb069D,0*24"), 0);
    EXPECT_EQ(handle(kFirst), 1);
    EXPECT_EQ(payload, kFirstPayload);
    EXPECT_EQ(handle(kSecond), 0);
    EXPECT_EQ(payload, std::string(kFirstPayload) + "1@0000000000000");
    EXPECT_EQ(channel, "A");
    EXPECT_EQ(takeTrace(), lines({kEnter, kLeave, kEnter, kLeave, kEnter, kLeave}));
}

// The first part returns 1 even with a bad checksum, so the result alone does not show the damage.
// The "#####" left in the payload does, and it makes the second part fail with 7 although its own
// checksum is right.
TEST_F(SentenceHandlerTest, BadFirstPartIsMarkedAndItsSecondPartRefused) {
    std::string badFirst = kFirst;
    badFirst.back() = 'F';
    EXPECT_EQ(handle(badFirst), 1);
    EXPECT_EQ(payload, "#####");
    EXPECT_EQ(handle(kSecond), 7);
    EXPECT_EQ(payload, "#####");
    EXPECT_EQ(takeTrace(), lines({kEnter, kLeave, kEnter, kLeave}));
}

// Changing the last digit from 55 to 56 spoils only the second part. The first part's payload is
// neither extended nor marked.
TEST_F(SentenceHandlerTest, BadSecondPartLeavesTheFirstInPlace) {
    std::string badSecond = kSecond;
    badSecond.back() = '6';
    ASSERT_EQ(handle(kFirst), 1);
    EXPECT_EQ(handle(badSecond), 7);
    EXPECT_EQ(payload, kFirstPayload);
}

// The second part is not matched with a first part by id or count: it is appended here to the
// payload of a finished single-part message.
TEST_F(SentenceHandlerTest, SecondPartJoinsWhateverCameBefore) {
    ASSERT_EQ(handle(kSingle), 0);
    EXPECT_EQ(handle(kSecond), 0);
    EXPECT_EQ(payload, "177KQJ5000G?tO`K>RA1wUbN0TKH1@0000000000000");
}

TEST_F(SentenceHandlerTest, JoinedPayloadUpToTheLimitIsKept) {
    const auto part = [](int number, std::size_t length) {
        const std::string body =
            "!AIVDM,2," + std::to_string(number) + ",3,A," + std::string(length, 'P') + ",0*00";
        // The checksum is computed over the body with "00" in its place, then those two characters
        // are replaced by the real digits.
        return body.substr(0, body.size() - 2) + modAIS::NMEA_CHECKSUM(body);
    };
    const struct {
        const char* name;
        std::size_t second;  // after a first part of 1000 characters
        int16_t result;
    } cases[] = {
        {"exactly the limit", kMaxJoinedPayload - 1000, kSentenceComplete},
        {"one past it", kMaxJoinedPayload - 1000 + 1, kSentenceBadChecksum},
    };
    for (const auto& c : cases) {
        // A first part replaces the payload, so the second case starts from 1000 characters again
        // and not from the full payload the first case left.
        ASSERT_EQ(handle(part(1, 1000)), kSentenceFirstPart) << c.name;
        EXPECT_EQ(handle(part(2, c.second)), c.result) << c.name;
        // A second part that would pass the limit is refused whole, leaving the 1000 characters of
        // the first part and nothing cut to fit.
        EXPECT_EQ(payload.size(), c.result == kSentenceComplete ? kMaxJoinedPayload : 1000u)
            << c.name;
    }
}

TEST_F(SentenceHandlerTest, FragmentFieldsReadAsBasicIntegers) {
    // " 2 " and "1.5" both read as 2: a first part; "2.5" rounds to even and is 2 too.
    for (const char* first :
         {"!AIVDM, 2 ,1,,A,P,0*75", "!AIVDM,1.5,1,,A,P,0*6D", "!AIVDM,2.5,1,,A,P,0*6E"}) {
        // Emptied so that the "P" of the case before cannot pass for the result of this one.
        payload.clear();
        EXPECT_EQ(handle(first), 1) << first;
        EXPECT_EQ(payload, "P") << first;
    }
    // any count but 2 is a single part, whatever the number
    EXPECT_EQ(handle("!AIVDM,3,7,,A,Q,0*73"), 0);
    EXPECT_EQ(payload, "Q");
}

// Tracing changes nothing in the results: the same kinds of input still give 0, 8 and 9.
TEST_F(SentenceHandlerTest, SilentWhenTracingIsOff) {
    trace.setEnabled(false);
    EXPECT_EQ(handle(kSingle), 0);
    EXPECT_EQ(handle("!AIVDM,1,1,,A,P,0"), 8);
    EXPECT_EQ(handle("!AIVDM,1,1"), 9);
    // Looks at the files directly, since takeTrace() would itself add an entry for the trace path.
    EXPECT_TRUE(fs.files.empty());
}

// Rounding comes before the range check: 32767.4 becomes 32767 and fits, 32767.5 becomes 32768 and
// overflows, and -32768.5 goes to the even -32768 and fits.
TEST(ReadInteger16Test, ReadsLikeBasicCInt) {
    using Error = Integer16Read::Error;
    struct Case {
        const char* text;
        // Expected to be 0 whenever an error is set.
        int16_t value;
        Error error;
    };
    const Case cases[] = {
        {"1", 1, Error::kNone},
        {"0", 0, Error::kNone},
        {" 2 ", 2, Error::kNone},
        {"\t7\t", 7, Error::kNone},
        {"+3", 3, Error::kNone},
        {"-4", -4, Error::kNone},
        {"007", 7, Error::kNone},
        // half to even
        {"0.5", 0, Error::kNone},
        {"1.5", 2, Error::kNone},
        {"2.5", 2, Error::kNone},
        {"2.50", 2, Error::kNone},
        {"2.501", 3, Error::kNone},
        {"2.49", 2, Error::kNone},
        {"2.6", 3, Error::kNone},
        {"-1.5", -2, Error::kNone},
        {"-0.5", 0, Error::kNone},
        {".5", 0, Error::kNone},
        {"3.", 3, Error::kNone},
        // range edges
        {"32767", 32767, Error::kNone},
        {"32767.4", 32767, Error::kNone},
        {"32767.5", 0, Error::kOverflow},
        {"32768", 0, Error::kOverflow},
        {"-32768", -32768, Error::kNone},
        {"-32768.5", -32768, Error::kNone},
        {"-32769", 0, Error::kOverflow},
        {"99999999999999999999999", 0, Error::kOverflow},
        // not numbers
        {"", 0, Error::kTypeMismatch},
        {" ", 0, Error::kTypeMismatch},
        {"x", 0, Error::kTypeMismatch},
        {"1x", 0, Error::kTypeMismatch},
        {"1 2", 0, Error::kTypeMismatch},
        {"+", 0, Error::kTypeMismatch},
        {"--1", 0, Error::kTypeMismatch},
        {".", 0, Error::kTypeMismatch},
        {"1.2.3", 0, Error::kTypeMismatch},
        {"1e3", 0, Error::kTypeMismatch},
    };
    for (const Case& c : cases) {
        const Integer16Read read = readInteger16(c.text);
        EXPECT_EQ(read.error, c.error) << '"' << c.text << '"';
        EXPECT_EQ(read.value, c.value) << '"' << c.text << '"';
    }
}

}  // namespace
}  // namespace brenlow
