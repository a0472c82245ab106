/*
 * Runs one table of sentences through readSentence and splitSentence and compares statuses and
 * fields, then checks the checksum on its own. Each row gives the status both functions must
 * return and the fields expected after a read. The same table feeds RoadChecksumIsTheSameSum,
 * which sets the sums written in its good rows against modAIS::NMEA_CHECKSUM. The other tests
 * reuse one AisSentence for several reads and compare sentenceChecksum with a plain byte loop.
 */
#include "ais/sentence.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>

namespace brenlow {

// The status's integer value is the index into kNames, so the names must stand in the order of the
// enumerators and a value above 4 would read past the array. It sits in brenlow, outside the
// unnamed namespace, so that argument-dependent lookup finds it when GoogleTest prints a status.
std::ostream& operator<<(std::ostream& out, SentenceStatus status) {
    static constexpr const char* kNames[] = {"ok", "not AIS", "bad fields", "no checksum",
                                             "bad checksum"};
    return out << kNames[static_cast<int>(status)];
}

namespace {

// The defaults are the fields of the "single part" row, so a row lists just what differs from that
// sentence. Designated initializers must follow the order of declaration here, so moving a member
// breaks rows that name it together with others.
struct Fields {
    std::string_view tagBlock{};
    std::string_view talker = "AI";
    bool ownShip = false;
    int count = 1;
    int number = 1;
    // 0 stands for an empty field, for the id as for the channel. A present one is kept as its
    // character, so id 1 is '1' and not the number 1.
    char id = 0;
    char channel = 'B';
    std::string_view payload = kPosition;
    int fill = 0;

    static constexpr std::string_view kPosition = "177KQJ5000G?tO`K>RA1wUbN0TKH";
};

constexpr auto kOk = SentenceStatus::kOk;
constexpr auto kNotAis = SentenceStatus::kNotAis;
constexpr auto kBadFields = SentenceStatus::kBadFields;
constexpr auto kNoChecksum = SentenceStatus::kNoChecksum;
constexpr auto kBadChecksum = SentenceStatus::kBadChecksum;

// Where split is kOk and read is not, the fault shows only once the checksum status is asked for.
// A row made by changing one character shifts its sum by the XOR of the old and new character:
// fill 0 to 6 flips 0x06, which takes 5C to 5A. The tag block rows keep 5C, since the sum leaves
// the block out.
struct Case {
    const char* name;
    std::string line;
    SentenceStatus split;  // splitSentence alone
    SentenceStatus read;   // readSentence
    Fields fields = {};
};

// The checksums are written out, not computed, so that they check the layer's sum too.
const Case kCases[] = {
    // good sentences
    {"single part", "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", kOk, kOk},
    {"first of two",
     "!AIVDM,2,1,1,A,55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8,0*1C",
     kOk,
     kOk,
     {.count = 2,
      .id = '1',
      .channel = 'A',
      .payload = "55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp8"}},
    {"second of two",
     "!AIVDM,2,2,1,A,88888888880,2*25",
     kOk,
     kOk,
     {.count = 2, .number = 2, .id = '1', .channel = 'A', .payload = "88888888880", .fill = 2}},
    {"own ship, another talker, no channel",
     "!BSVDO,1,1,,,B5NU=J000=l0BD6l590EkwuUoP06,0*16",
     kOk,
     kOk,
     {.talker = "BS", .ownShip = true, .channel = 0, .payload = "B5NU=J000=l0BD6l590EkwuUoP06"}},
    {"highest count, number and fill",
     "!AIVDM,9,9,9,2,177KQJ5000G?tO`K>RA1wUbN0TKH,5*10",
     kOk,
     kOk,
     {.count = 9, .number = 9, .id = '9', .channel = '2', .fill = 5}},
    {"fill bits empty",
     "!AIVDM,1,1,,,177KQJ5000G?tO`K>RA1wUbN0TKH,*2E",
     kOk,
     kOk,
     {.channel = 0, .fill = AisSentence::kUnknownFillBits}},
    {"fill bits past 5",
     "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,6*5A",
     kOk,
     kOk,
     {.fill = AisSentence::kUnknownFillBits}},
    {"a field after the fill bits",
     "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0,X*28",
     kOk,
     kOk,
     {.fill = AisSentence::kUnknownFillBits}},
    {"line end after the checksum", "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C\r", kOk, kOk},

    // tag block
    {"tag block",
     "\\s:rx1,c:1700000000*7B\\!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C",
     kOk,
     kOk,
     {.tagBlock = "s:rx1,c:1700000000*7B"}},
    {"empty tag block", "\\\\!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", kOk, kOk},
    {"tag block never closed", "\\s:rx1,c:1700000000*7B!AIVDM,1,1,,B,177KQJ5000G?tO`K,0*5C",
     kNotAis, kNotAis},

    // checksum
    {"checksum in lower case",
     "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,6*5a",
     kOk,
     kOk,
     {.fill = AisSentence::kUnknownFillBits}},
    {"checksum one off", "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5D", kOk, kBadChecksum},
    {"checksum digits swapped", "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*C5", kOk,
     kBadChecksum},
    {"checksum not hexadecimal", "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5G", kOk,
     kBadChecksum},
    {"one checksum digit", "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5", kOk, kNoChecksum},
    {"no checksum", "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0", kOk, kNoChecksum},

    // fields
    {"too few fields: no fill bits", "!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH*40", kBadFields,
     kBadFields},
    {"too few fields: no payload", "!AIVDM,1,1,,B*6E", kBadFields, kBadFields},
    {"empty payload", "!AIVDM,1,1,,B,,0*25", kBadFields, kBadFields},
    {"a * inside the payload", "!AIVDM,1,1,,B,17*ab,0*20", kOk, kBadFields},
    {"count 0", "!AIVDM,0,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5D", kBadFields, kBadFields},
    {"count of two digits", "!AIVDM,10,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*6C", kBadFields,
     kBadFields},
    {"number 0", "!AIVDM,2,0,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5E", kBadFields, kBadFields},
    {"number past count", "!AIVDM,1,2,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5F", kBadFields,
     kBadFields},
    {"id of two characters", "!AIVDM,2,1,12,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", kBadFields,
     kBadFields},
    {"channel of two characters", "!AIVDM,1,1,,AB,177KQJ5000G?tO`K>RA1wUbN0TKH,0*1D", kBadFields,
     kBadFields},

    // not an AIS sentence
    {"empty", "", kNotAis, kNotAis},
    {"another sentence", "$GPGGA,1,2,3*00", kNotAis, kNotAis},
    {"neither VDM nor VDO", "!AIVDX,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*4F", kNotAis, kNotAis},
    {"no comma after VDM", "!AIVDM1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*00", kNotAis, kNotAis},
    {"a * in the talker", "!A*VDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", kOk, kNotAis},
    {"a * as the sequence id", "!AIVDM,2,1,*,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", kOk, kBadFields},
    {"without the !", "AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", kNotAis, kNotAis},
};

TEST(AisSentence, SplitsAndChecks) {
    for (const Case& c : kCases) {
        // Names the row in every failure below, since all rows share the same expectations.
        SCOPED_TRACE(testing::Message() << c.name << ": " << c.line);
        AisSentence s;
        EXPECT_EQ(readSentence(c.line, s), c.read);

        // Splitting alone never looks for the end or the sum, and leaves them to be asked.
        AisSentence split;
        EXPECT_EQ(splitSentence(c.line, split), c.split);
        if (c.split == kOk) {
            // This is more than a comparison of sums. With "!A*VDM" or "17*ab" the split succeeds,
            // and the status asked for afterwards is kNotAis or kBadFields, just as readSentence
            // returns it.
            EXPECT_EQ(split.checksumStatus(), c.read);
        }
        // A wrong sum still leaves the fields filled in, so those rows are compared too. After the
        // other failures there are no fields to compare.
        if (c.read != kOk && c.read != kBadChecksum) {
            continue;
        }
        const Fields& f = c.fields;
        EXPECT_EQ(s.tagBlock, f.tagBlock);
        EXPECT_EQ(s.talker, f.talker);
        EXPECT_EQ(s.ownShip, f.ownShip);
        EXPECT_EQ(s.fragmentCount, f.count);
        EXPECT_EQ(s.fragmentNumber, f.number);
        EXPECT_EQ(s.sequenceId, f.id);
        EXPECT_EQ(s.channel, f.channel);
        EXPECT_EQ(s.payload, f.payload);
        EXPECT_EQ(s.fillBits, f.fill);
    }
}

// A sentence read after another keeps nothing of it, and a failed one leaves nothing.
TEST(AisSentence, EachReadStartsAfresh) {
    // One object serves all three reads. The first sets a tag block, id '7', channel 'A' and 2
    // fill bits, and the second has none of these, so a value left over from the first would show.
    AisSentence s;
    ASSERT_EQ(readSentence("\\c:1\\!AIVDM,2,1,7,A,88888888880,2*20", s), kOk);
    ASSERT_EQ(readSentence("!AIVDM,1,1,,,177KQJ5000G?tO`K>RA1wUbN0TKH,*2E", s), kOk);
    EXPECT_EQ(s.tagBlock, "");
    EXPECT_EQ(s.sequenceId, 0);
    EXPECT_EQ(s.channel, 0);
    EXPECT_EQ(s.fillBits, AisSentence::kUnknownFillBits);
    // The fault is the two-character channel, which stands behind a valid count and number. The
    // count of 0 below therefore shows that good fields in front of the fault are cleared as well.
    EXPECT_EQ(readSentence("!AIVDM,1,1,,AB,177KQJ5000G?tO`K>RA1wUbN0TKH,0*1D", s), kBadFields);
    EXPECT_EQ(s.text, "");
    EXPECT_EQ(s.payload, "");
    EXPECT_EQ(s.fragmentCount, 0);
    EXPECT_EQ(s.checksumStatus(), kNoChecksum);
}

// The road's checksum and the layer's check agree on every sentence the layer takes.
TEST(AisSentence, RoadChecksumIsTheSameSum) {
    for (const Case& c : kCases) {
        // The status is tested first, which keeps the empty line away from front() and back().
        // Rows with a tag block start with a backslash and are left out, and a closing '\r' would
        // shift the two digits taken below.
        if (c.read != kOk || c.line.front() != '!' || c.line.back() == '\r') {
            continue;
        }
        // The last two characters are the written sum. NMEA_CHECKSUM gives capital digits, so the
        // row ending in 5a is raised to 5A before the comparison.
        std::string upper = c.line.substr(c.line.size() - 2);
        for (char& d : upper) {
            // std::toupper is undefined for a negative char other than EOF, hence the step through
            // unsigned char.
            d = static_cast<char>(std::toupper(static_cast<unsigned char>(d)));
        }
        EXPECT_EQ(modAIS::NMEA_CHECKSUM(c.line), upper) << c.name;
    }
}

// The sum of long texts, which the layer takes eight bytes at a time, against one byte at a
// time: every length up to a few words, and every byte value in every position.
TEST(AisSentence, ChecksumOfEveryLength) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        // 97 is odd, so i * 97 + 13 runs through all 256 byte values before it repeats: 13, 110,
        // 207, 48 and so on. The 300 bytes thus include 0 and values above 127.
        text += static_cast<char>((i * 97 + 13) % 256);
    }
    // Starts at 0, where the sum must be 0, and passes through every remainder of a division by
    // eight many times, so the bytes left over after the last whole word are covered.
    for (std::size_t length = 0; length <= text.size(); ++length) {
        uint8_t expected = 0;
        for (std::size_t i = 0; i < length; ++i) {
            expected ^= static_cast<uint8_t>(text[i]);
        }
        ASSERT_EQ(sentenceChecksum(std::string_view(text).substr(0, length)), expected) << length;
    }
}

}  // namespace
}  // namespace brenlow
