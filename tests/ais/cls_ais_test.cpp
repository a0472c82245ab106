/*
 * Builds AIS payloads bit by bit, decodes them with cls_AIS and compares its getters with the
 * expected text and numbers. The builders below place raw field values at fixed bit offsets, so a
 * test states what is on the air and checks what comes out in units or words. A few payloads are
 * given as literal strings instead, which checks the decoder apart from the builders. Lookup
 * tables are set up once for the suite, and a decoder keeps its values from one decode to the
 * next, which several tests rely on.
 */
#include "ais/cls_ais.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include "ais/mod_ais.h"
#include "support/payload_writer.h"

namespace brenlow {
namespace {

using test_support::message;
using test_support::PayloadWriter;

// Field values of the message families, in their units on the air.
struct Position {
    int navStatus = 0;
    // Signed and not linear: the decoder squares it, and -128, -127 and 127 are codes instead of
    // rates.
    int rot = 0;
    // Tenths of a knot: 123 decodes to 12.3.
    int sog = 0;
    int accuracy = 0;
    int64_t longitude = 0;  // 1/10000 minute
    int64_t latitude = 0;
    // Tenths of a degree: 2000 decodes to 200.0. The heading below is in whole degrees.
    int cog = 0;
    int heading = 0;
};

// The tables further down fill this by position, so a new or moved member shifts their values. The
// decoder reports bow plus stern as the length and port plus starboard as the width.
struct ShipData {
    int aisVersion = 0;
    int32_t imo = 0;
    std::string callsign;
    std::string name;
    int shipType = 0;
    int bow = 0, stern = 0, port = 0, starboard = 0;
    int device = 0;
    int month = 0, day = 0, hour = 0, minute = 0;
    // Tenths of a metre: 255 decodes to 25.5.
    int draught = 0;
    std::string destination;
};

// Left at its defaults it gives the date 0-0-0, the decoder's form for a date that is not real,
// but the ordinary time 00:00:00.
struct BaseReport {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    int accuracy = 0;
    int64_t longitude = 0, latitude = 0;
    int device = 0;
};

struct AidReport {
    std::string name;
    int accuracy = 0;
    int64_t longitude = 0, latitude = 0;
    int device = 0;
    int virtualFlag = 0;
};

// Types 1, 2 and 3 share this layout, hence the type parameter. The fields run without a gap from
// bit 38 to bit 136. The 168 bits make 28 characters of six bits each, which the tests on
// shortened payloads count on.
std::string classA(int type, int32_t mmsi, const Position& p) {
    return message(type, mmsi, 168)
        .put(38, 4, p.navStatus)
        .put(42, 8, p.rot)
        .put(50, 10, p.sog)
        .put(60, 1, p.accuracy)
        .put(61, 28, p.longitude)
        .put(89, 27, p.latitude)
        .put(116, 12, p.cog)
        .put(128, 9, p.heading)
        .payload();
}

// Each field sits four bits lower than in classA, for instance the longitude at 57 instead of 61,
// and there is no status or rate of turn. It returns the writer, not the payload, so that
// extendedClassB can go on to add its own fields.
PayloadWriter classBWriter(int type, int32_t mmsi, const Position& p, std::size_t bits) {
    PayloadWriter w = message(type, mmsi, bits);
    w.put(46, 10, p.sog)
        .put(56, 1, p.accuracy)
        .put(57, 28, p.longitude)
        .put(85, 27, p.latitude)
        .put(112, 12, p.cog)
        .put(124, 9, p.heading);
    return w;
}

// Writes 30 bits in a row, 9 + 9 + 6 + 6. The block has the same shape in types 5, 19 and 24 part
// B and differs only in where it starts: 240, 271 and 132.
void putDimensions(PayloadWriter& w, std::size_t offset, const ShipData& s) {
    w.put(offset, 9, s.bow)
        .put(offset + 9, 9, s.stern)
        .put(offset + 18, 6, s.port)
        .put(offset + 24, 6, s.starboard);
}

std::string classB(int32_t mmsi, const Position& p) {
    return classBWriter(18, mmsi, p, 168).payload();
}

std::string extendedClassB(int32_t mmsi, const Position& p, const ShipData& s) {
    PayloadWriter w = classBWriter(19, mmsi, p, 312);
    // The name takes 20 characters of six bits, 143 to 262, so the ship type follows at 263. The
    // dimensions then fill 271 to 300, up to the device at 301.
    w.text(143, s.name).put(263, 8, s.shipType).put(301, 4, s.device);
    putDimensions(w, 271, s);
    return w.payload();
}

PayloadWriter staticVoyageWriter(int32_t mmsi, const ShipData& s) {
    PayloadWriter w = message(5, mmsi, 424);
    w.put(38, 2, s.aisVersion)
        .put(40, 30, s.imo)
        .text(70, s.callsign)
        .text(112, s.name)
        .put(232, 8, s.shipType)
        .put(270, 4, s.device)
        .put(274, 4, s.month)
        .put(278, 5, s.day)
        .put(283, 5, s.hour)
        .put(288, 6, s.minute)
        .put(294, 8, s.draught)
        .text(302, s.destination);
    // Fills the gap left above between the ship type, which ends at bit 239, and the device at
    // 270.
    putDimensions(w, 240, s);
    return w;
}

std::string staticVoyage(int32_t mmsi, const ShipData& s) {
    return staticVoyageWriter(mmsi, s).payload();
}

// The two bits at 38 select the part: 0 here for the name, 1 in staticPartB for the other data.
// Both parts are type 24, so these bits alone tell the decoder which layout follows.
std::string staticPartA(int32_t mmsi, const std::string& name) {
    return message(24, mmsi, 168).put(38, 2, 0).text(40, name).payload();
}

std::string staticPartB(int32_t mmsi, const ShipData& s) {
    PayloadWriter w = message(24, mmsi, 168);
    // The vendor text fills bits 48 to 89 so that the callsign starts at 90. No property compared
    // in these tests shows it.
    w.put(38, 2, 1).put(40, 8, s.shipType).text(48, "VENDOR1").text(90, s.callsign);
    putDimensions(w, 132, s);
    return w.payload();
}

std::string baseStation(int32_t mmsi, const BaseReport& b) {
    return message(4, mmsi, 168)
        .put(38, 14, b.year)
        .put(52, 4, b.month)
        .put(56, 5, b.day)
        .put(61, 5, b.hour)
        .put(66, 6, b.minute)
        .put(72, 6, b.second)
        .put(78, 1, b.accuracy)
        .put(79, 28, b.longitude)
        .put(107, 27, b.latitude)
        .put(134, 4, b.device)
        .payload();
}

// The name starts at bit 43, one bit past a character boundary, so its letters straddle the
// payload's characters. The dimensions are not set, and the decoder is expected to leave LENGTH
// and WIDTH alone for this type.
std::string aidToNavigation(int32_t mmsi, const AidReport& a) {
    return message(21, mmsi, 272)
        .put(38, 5, 19)
        .text(43, a.name)
        .put(163, 1, a.accuracy)
        .put(164, 28, a.longitude)
        .put(192, 27, a.latitude)
        .put(249, 4, a.device)
        .put(269, 1, a.virtualFlag)
        .payload();
}

double degrees(int64_t tenThousandthsOfMinute) {
    // Tests compare the result exactly, so the two divisions matter: one division by 600000 could
    // round the last bit differently. For example 300000 is 30 minutes, or 0.5 degrees.
    return tenThousandthsOfMinute / 10000.0 / 60.0;
}

struct ClsAisTest : ::testing::Test {
    // Runs once, before the first test of the suite. The decoders that tests create for themselves
    // use the same tables.
    static void SetUpTestSuite() { modAIS::INIT_AISTABLES(); }

    // GoogleTest makes a new fixture for each test, so nothing carries over between tests. Within
    // a test, values from earlier decodes stay.
    cls_AIS decoder;

    // A failed expectation does not stop the test, so the checks after a failed decode still run,
    // against whatever values the decoder then holds.
    void decode(const std::string& payload) { EXPECT_TRUE(decoder.DECODE_AISMESSAGE(payload)); }
};

// ---------------------------------------------------------------------------------------
// Realistic payloads, as receivers put them on the air.

TEST_F(ClsAisTest, ClassAPositionReport) {
    decode("177KQJ5000G?tO`K>RA1wUbN0TKH");
    EXPECT_EQ(decoder.MESSAGECODE(), 1);
    // The second character, 7, stands for 000111. Its first two bits are the repeat count and the
    // rest begin the MMSI.
    EXPECT_EQ(decoder.REPCODE(), 0);
    EXPECT_EQ(decoder.MMSI(), 477553000);
    EXPECT_EQ(decoder.NAVSTATUS(), "5 - MOORED");
    EXPECT_EQ(decoder.ROT(), 0.0f);
    EXPECT_EQ(decoder.SOG(), 0.0f);
    EXPECT_EQ(decoder.ACCURACY(), "0 - LOW (> 10m)");
    EXPECT_EQ(decoder.LONGITUDE(), degrees(-73407500));
    EXPECT_EQ(decoder.LATITUDE(), degrees(28549700));
    EXPECT_EQ(decoder.COG(), 51.0f);
    EXPECT_EQ(decoder.TRUEHEADING(), 181);
}

TEST_F(ClsAisTest, StaticAndVoyageData) {
    decode("55?MbV02;H;s<HtKR20EHE:0@T4@Dn2222222216L961O5Gf0NSQEp6ClRp888888888880");
    EXPECT_EQ(decoder.MESSAGECODE(), 5);
    EXPECT_EQ(decoder.MMSI(), 351759000);
    EXPECT_EQ(decoder.AISVERSION(), 0);
    EXPECT_EQ(decoder.IMO(), 9134270);
    EXPECT_EQ(decoder.CALLSIGN(), "3FOF8");
    EXPECT_EQ(decoder.SCHEEPSNAAM(), "EVER DIADEM");
    EXPECT_EQ(decoder.SCHEEPSTYPE(), "70 - CARGO SHIP  ALL TYPES");
    // From bit 240 the payload reads L961O, which gives bow 225, stern 70, port 1 and starboard
    // 31: 225 + 70 = 295 long and 1 + 31 = 32 wide.
    EXPECT_EQ(decoder.LENGTH(), 295.0);
    EXPECT_EQ(decoder.WIDTH(), 32.0);
    EXPECT_EQ(decoder.DEVICE(), "1 - GPS");
    // Day before month, although the message carries the month first.
    EXPECT_EQ(decoder.ETA(), "15-05 om 14:00");
    EXPECT_EQ(decoder.DRAUGHT(), 12.2);
    EXPECT_EQ(decoder.DESTINATION(), "NEW YORK");
}

TEST_F(ClsAisTest, BaseStationReport) {
    decode("403OviQuMGCqWrRO9>E6fE700@GO");
    EXPECT_EQ(decoder.MESSAGECODE(), 4);
    EXPECT_EQ(decoder.MMSI(), 3669702);
    // The message holds no name; the decoder puts in this fixed one.
    EXPECT_EQ(decoder.SCHEEPSNAAM(), "BASE STATION");
    EXPECT_EQ(decoder.BASE_DATE(), "14-05-2007");
    EXPECT_EQ(decoder.BASE_TIME(), "19:57:39");
    EXPECT_EQ(decoder.ACCURACY(), "1 - HIGH (<10m)");
    EXPECT_EQ(decoder.LONGITUDE(), degrees(-45811417));
    EXPECT_EQ(decoder.LATITUDE(), degrees(22130260));
    EXPECT_EQ(decoder.DEVICE(), "7 - SURVEYED");
}

TEST_F(ClsAisTest, ClassBPositionReport) {
    decode("B52K>;h00Fc>jpUlNV@ikwpUoP06");
    EXPECT_EQ(decoder.MESSAGECODE(), 18);
    EXPECT_EQ(decoder.MMSI(), 338087471);
    // The getter returns a float. Compared with the double 0.1 it would fail, since the nearest
    // float is a different number.
    EXPECT_EQ(decoder.SOG(), static_cast<float>(0.1));
    EXPECT_EQ(decoder.ACCURACY(), "0 - LOW (> 10m)");
    EXPECT_EQ(decoder.LONGITUDE(), degrees(-44443279));
    EXPECT_EQ(decoder.LATITUDE(), degrees(24410724));
    EXPECT_EQ(decoder.COG(), static_cast<float>(79.6));
    EXPECT_EQ(decoder.TRUEHEADING(), 511);
}

TEST_F(ClsAisTest, StaticDataReportParts) {
    decode("H42O55i18tMET00000000000000");
    EXPECT_EQ(decoder.MESSAGECODE(), 24);
    EXPECT_EQ(decoder.MMSI(), 271041815);
    EXPECT_EQ(decoder.SCHEEPSNAAM(), "PROGUY");

    // The seventh character holds the part number in its middle two bits: i is 110001, part 0, and
    // l is 110100, part 1. The same decoder takes both, so the two parts add up to one ship.
    decode("H42O55lti4hhhilD3nink000?050");
    EXPECT_EQ(decoder.SCHEEPSTYPE(), "60 - PASSENGER SHIP ALL TYPES");
    EXPECT_EQ(decoder.CALLSIGN(), "TC6163");
    EXPECT_EQ(decoder.LENGTH(), 15.0);
    EXPECT_EQ(decoder.WIDTH(), 5.0);
    // Part B leaves part A's name.
    EXPECT_EQ(decoder.SCHEEPSNAAM(), "PROGUY");
}

// ---------------------------------------------------------------------------------------
// Which properties each message writes; everything else keeps earlier values.

using Snapshot = std::map<std::string, std::string>;

template <class T>
std::string text(T value) {
    std::ostringstream out;
    // Seventeen digits tell any two different doubles apart. The default of six would make close
    // positions look equal and hide a write.
    out.precision(17);
    out << value;
    return out.str();
}

// Turns the properties into text under their names so that two states can be compared entry by
// entry. The message code, repeat count and MMSI are left out, because they belong to the header
// and change with any message.
Snapshot snapshot(const cls_AIS& d) {
    return {
        {"NAVSTATUS", d.NAVSTATUS()},
        {"ROT", text(d.ROT())},
        {"SOG", text(d.SOG())},
        {"ACCURACY", d.ACCURACY()},
        {"LONGITUDE", text(d.LONGITUDE())},
        {"LATITUDE", text(d.LATITUDE())},
        {"COG", text(d.COG())},
        {"TRUEHEADING", text(d.TRUEHEADING())},
        {"VIRTUAL", d.VIRTUAL()},
        {"AISVERSION", text(d.AISVERSION())},
        {"IMO", text(d.IMO())},
        {"CALLSIGN", d.CALLSIGN()},
        {"SCHEEPSNAAM", d.SCHEEPSNAAM()},
        {"SCHEEPSTYPE", d.SCHEEPSTYPE()},
        {"LENGTH", text(d.LENGTH())},
        {"WIDTH", text(d.WIDTH())},
        {"DRAUGHT", text(d.DRAUGHT())},
        {"DESTINATION", d.DESTINATION()},
        {"ETA", text(d.ETA())},
        {"DEVICE", d.DEVICE()},
        {"BASE_DATE", d.BASE_DATE()},
        {"BASE_TIME", d.BASE_TIME()},
    };
}

// Two sets of values that differ in every field, so any write shows.
const Position kPositions[2] = {
    {1, 10, 10, 0, 600000, 300000, 100, 5},
    {5, -20, 123, 1, -1200000, -900000, 2000, 300},
};
// The sums differ as well as the parts, since only the sums are visible: length 30 against 150,
// width 7 against 22. Equal sums would hide a write.
const ShipData kShips[2] = {
    {1, 1111111, "AAA", "FIRST", 30, 10, 20, 3, 4, 1, 1, 2, 3, 4, 50, "PORT A"},
    {2, 2222222, "BBB", "SECOND", 70, 100, 50, 10, 12, 3, 5, 6, 7, 8, 90, "PORT B"},
};
const BaseReport kBases[2] = {
    {2020, 1, 2, 3, 4, 5, 0, 600001, 300001, 1},
    {2024, 3, 5, 7, 8, 9, 1, -600001, -300001, 3},
};
// The last value switches the virtual flag, the one property that type 21 alone writes.
const AidReport kAids[2] = {
    {"BUOY ONE", 0, 600002, 300002, 1, 0},
    {"BUOY TWO", 1, -600002, -300002, 3, 1},
};

std::string headerOnly(int type) {
    // A body of ones: none of it may be read.
    return message(type, 123456789, 168).put(38, 130, -1).payload();
}

const std::set<std::string> kPositionProperties = {"NAVSTATUS", "ROT",      "SOG", "ACCURACY",
                                                   "LONGITUDE", "LATITUDE", "COG", "TRUEHEADING"};
// The class A set without NAVSTATUS and ROT, for which type 18 has no field. Earlier values of
// those two must survive.
const std::set<std::string> kClassBProperties = {"SOG",      "ACCURACY", "LONGITUDE",
                                                 "LATITUDE", "COG",      "TRUEHEADING"};

// A write is noticed by a changed value, so the test depends on the second set of fields giving
// different text or numbers from the first in each property.
TEST_F(ClsAisTest, EachMessageWritesOnlyItsProperties) {
    struct Case {
        std::string name;
        // Called with 1, the second set. The cases that should write nothing ignore the argument.
        std::function<std::string(int variant)> payload;
        std::set<std::string> written;
    };
    std::vector<Case> cases = {
        {"type 1", [](int v) { return classA(1, 211000001, kPositions[v]); }, kPositionProperties},
        {"type 2", [](int v) { return classA(2, 211000001, kPositions[v]); }, kPositionProperties},
        {"type 3", [](int v) { return classA(3, 211000001, kPositions[v]); }, kPositionProperties},
        {"type 4",
         [](int v) { return baseStation(2110001, kBases[v]); },
         {"SCHEEPSNAAM", "BASE_DATE", "BASE_TIME", "ACCURACY", "LONGITUDE", "LATITUDE", "DEVICE"}},
        {"type 5",
         [](int v) { return staticVoyage(211000002, kShips[v]); },
         {"AISVERSION", "IMO", "CALLSIGN", "SCHEEPSNAAM", "SCHEEPSTYPE", "LENGTH", "WIDTH",
          "DEVICE", "ETA", "DRAUGHT", "DESTINATION"}},
        {"type 18", [](int v) { return classB(211000003, kPositions[v]); }, kClassBProperties},
        {"type 19",
         [](int v) { return extendedClassB(211000004, kPositions[v], kShips[v]); },
         {"SOG", "ACCURACY", "LONGITUDE", "LATITUDE", "COG", "TRUEHEADING", "SCHEEPSNAAM",
          "SCHEEPSTYPE", "LENGTH", "WIDTH", "DEVICE"}},
        {"type 21",
         [](int v) { return aidToNavigation(992110001, kAids[v]); },
         {"SCHEEPSNAAM", "ACCURACY", "LONGITUDE", "LATITUDE", "DEVICE", "VIRTUAL"}},
        {"type 24 part A",
         [](int v) { return staticPartA(211000005, kShips[v].name); },
         {"SCHEEPSNAAM"}},
        {"type 24 part B",
         [](int v) { return staticPartB(211000005, kShips[v]); },
         {"SCHEEPSTYPE", "CALLSIGN", "LENGTH", "WIDTH"}},
        {"type 24 part 2",
         [](int) { return message(24, 211000005, 168).put(38, 2, 2).put(40, 128, -1).payload(); },
         {}},
        {"type 24 part 3",
         [](int) { return message(24, 211000005, 168).put(38, 2, 3).put(40, 128, -1).payload(); },
         {}},
        {"empty payload", [](int) { return std::string(); }, {}},
    };
    // Types without a layout in the decoder, with 0 and 63 as the ends of the six-bit range. Their
    // bodies of ones would give values such as a heading of 511, unlike the baseline's 5, if they
    // were read.
    for (int type : {0, 6, 7, 8, 9, 17, 20, 22, 23, 25, 27, 63}) {
        cases.push_back(
            {"type " + std::to_string(type), [type](int) { return headerOnly(type); }, {}});
    }

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A decoder of its own for each case, so that one case's writes do not become the next
        // one's baseline.
        cls_AIS d;
        // Give every property a value from the first set of fields...
        for (const std::string& payload :
             {classA(1, 1, kPositions[0]), baseStation(2, kBases[0]), staticVoyage(3, kShips[0]),
              aidToNavigation(4, kAids[0]), staticPartA(5, kShips[0].name),
              staticPartB(5, kShips[0])}) {
            // Later payloads overwrite properties they share with earlier ones. The name, for
            // instance, goes through BASE STATION, FIRST and BUOY ONE and ends as FIRST from part
            // A.
            d.DECODE_AISMESSAGE(payload);
        }
        const Snapshot before = snapshot(d);
        // ...then decode the second set and see what moved.
        d.DECODE_AISMESSAGE(c.payload(1));
        const Snapshot after = snapshot(d);
        std::set<std::string> written;
        for (const auto& [name, value] : after) {
            if (before.at(name) != value) {
                written.insert(name);
            }
        }
        // Comparing whole sets catches both a property that should have been written and was not,
        // and one written without reason.
        EXPECT_EQ(written, c.written);
    }
}

TEST_F(ClsAisTest, Header) {
    struct Case {
        const char* name;
        int type;
        int repeat;
        int32_t mmsi;
    };
    // The highest row fills all 38 header bits with ones. Its MMSI, 1073741823, has ten digits and
    // must still come through unchanged.
    const Case cases[] = {
        {"lowest", 0, 0, 0},
        {"highest", 63, 3, (1 << 30) - 1},
        {"typical", 1, 1, 244670316},
    };
    for (const Case& c : cases) {
        decode(message(c.type, c.mmsi, 168, c.repeat).payload());
        EXPECT_EQ(decoder.MESSAGECODE(), c.type) << c.name;
        EXPECT_EQ(decoder.REPCODE(), c.repeat) << c.name;
        EXPECT_EQ(decoder.MMSI(), c.mmsi) << c.name;
    }
    // An empty payload resets the header to zero, even after the typical row left other values
    // there. The remaining properties are kept, as the empty case of the test above shows.
    decode("");
    EXPECT_EQ(decoder.MESSAGECODE(), 0);
    EXPECT_EQ(decoder.REPCODE(), 0);
    EXPECT_EQ(decoder.MMSI(), 0);
}

// ---------------------------------------------------------------------------------------
// Position reports.

TEST_F(ClsAisTest, RateOfTurn) {
    struct Case {
        const char* name;
        int field;
        float rot;
    };
    // Ordinary values follow (field / 4.733) squared, with the field's sign: 126 / 4.733 is about
    // 26.62, and its square about 708.71. Both 127 and -127 give a positive 8888, so the direction
    // is lost there.
    const Case cases[] = {
        {"not available", -128, 9999.0f},
        {"right, more than 5 deg/30 s", 127, 8888.0f},
        {"left, more than 5 deg/30 s", -127, 8888.0f},
        {"not turning", 0, 0.0f},
        {"slowest right", 1, 0.04464029f},
        {"slowest left", -1, -0.04464029f},
        {"fastest right", 126, 708.7092f},
        {"fastest left", -126, -708.7092f},
    };
    for (const Case& c : cases) {
        Position p;
        p.rot = c.field;
        decode(classA(1, 1, p));
        // The expected numbers are rounded decimals, so a few units in the last place are allowed
        // here.
        EXPECT_FLOAT_EQ(decoder.ROT(), c.rot) << c.name;
    }
}

// The field starts on a character boundary (bit 42 is character 7), so marks and cuts
// land exactly on it.
TEST_F(ClsAisTest, RateOfTurnWithMarksAndShortPayloads) {
    Position p;
    p.rot = -128;
    std::string payload = classA(1, 1, p);
    // -128 is 10000000, so its first six bits, 100000, fill character 7 and are written as P. The
    // last two bits open character 8. The edits below rest on this.
    ASSERT_EQ(payload[7], 'P');
    // Does the sum in double and narrows it at the end so that an exact comparison holds. The sign
    // is fixed because the field's first bit is one in both uses.
    const auto rotFor = [](double m) { return -static_cast<float>((m / 4.733) * (m / 4.733)); };

    std::string marked = payload;
    marked[8] = 'X';  // 100000** is not the "not available" code: magnitude 128
    decode(marked);
    EXPECT_EQ(decoder.ROT(), rotFor(128));

    decode(payload.substr(0, 8));  // 100000: a six-bit -32
    EXPECT_EQ(decoder.ROT(), rotFor(32));

    // Seven characters are 42 bits, so the payload stops just before the field. The result is zero
    // and not the rate left by the decode above.
    decode(payload.substr(0, 7));  // empty field
    EXPECT_EQ(decoder.ROT(), 0.0f);
}

TEST_F(ClsAisTest, NotAvailableValuesPassThrough) {
    Position p;
    p.sog = 1023;
    p.longitude = 181 * 600000;
    p.latitude = 91 * 600000;
    p.cog = 3600;
    p.heading = 511;
    // Class A and class B must agree on these values although their fields lie at different
    // offsets.
    for (const std::string& payload : {classA(1, 1, p), classB(1, p)}) {
        decode(payload);
        EXPECT_EQ(decoder.SOG(), static_cast<float>(102.3));
        EXPECT_EQ(decoder.LONGITUDE(), 181.0);
        EXPECT_EQ(decoder.LATITUDE(), 91.0);
        EXPECT_EQ(decoder.COG(), 360.0f);
        EXPECT_EQ(decoder.TRUEHEADING(), 511);
    }
}

TEST_F(ClsAisTest, ExtremePositions) {
    struct Case {
        const char* name;
        int64_t longitude;
        int64_t latitude;
    };
    // Nothing is clamped to the globe: the field minimum of -2^27 comes out as about -223.7
    // degrees of longitude, and -2^26 as about -111.8 of latitude.
    const Case cases[] = {
        {"south-west", -180 * 600000, -90 * 600000},
        {"north-east", 180 * 600000, 90 * 600000},
        {"one step west and south", -1, -1},
        {"field minimum", -(int64_t(1) << 27), -(int64_t(1) << 26)},
    };
    for (const Case& c : cases) {
        Position p;
        p.longitude = c.longitude;
        p.latitude = c.latitude;
        decode(classA(3, 1, p));
        EXPECT_EQ(decoder.LONGITUDE(), degrees(c.longitude)) << c.name;
        EXPECT_EQ(decoder.LATITUDE(), degrees(c.latitude)) << c.name;
    }
}

TEST_F(ClsAisTest, ShortClassAReportReadsTheBitsPresent) {
    Position p = kPositions[1];
    p.latitude = -1234567;
    // The cut leaves the longitude whole, as it ends at bit 88, and keeps latitude bits 89 to 101.
    // The course and heading start beyond the end and must read as zero.
    const std::string payload = classA(1, 1, p).substr(0, 17);  // 102 bits
    decode(payload);
    EXPECT_EQ(decoder.NAVSTATUS(), "5 - MOORED");
    EXPECT_EQ(decoder.LONGITUDE(), degrees(p.longitude));
    // 13 of the 27 latitude bits: their own 13-bit two's complement.
    EXPECT_EQ(decoder.LATITUDE(), degrees(p.latitude >> 14));
    EXPECT_EQ(decoder.COG(), 0.0f);
    EXPECT_EQ(decoder.TRUEHEADING(), 0);
}

TEST_F(ClsAisTest, ExtendedClassBReport) {
    ShipData s;
    s.name = "SEA TROUT";
    s.shipType = 37;
    s.bow = 8;
    s.stern = 4;
    s.port = 2;
    s.starboard = 2;
    s.device = 8;
    decode(extendedClassB(244000001, kPositions[1], s));
    EXPECT_EQ(decoder.SOG(), static_cast<float>(12.3));
    EXPECT_EQ(decoder.COG(), 200.0f);
    EXPECT_EQ(decoder.SCHEEPSNAAM(), "SEA TROUT");
    EXPECT_EQ(decoder.SCHEEPSTYPE(), "37 - PLEASURE CRAFT");
    EXPECT_EQ(decoder.LENGTH(), 12.0);
    EXPECT_EQ(decoder.WIDTH(), 4.0);
    // Types 19 and 21 use this wording for device 8. Type 5 says UNKNOWN DEVICE, and a base
    // station names it GALILEO, so the device texts depend on the message type.
    EXPECT_EQ(decoder.DEVICE(), "8 - UNKNOWN, NOT IN LIST");
}

// ---------------------------------------------------------------------------------------
// Static and voyage data.

TEST_F(ClsAisTest, NamesAndCallsigns) {
    struct Case {
        const char* name;
        std::string nameField;
        std::string callsignField;
        const char* scheepsnaam;
        const char* callsign;
    };
    // Names and callsigns are cleaned differently: a name loses its trailing blanks and fillers
    // but keeps leading and inner blanks, while a callsign loses inner blanks too, so that PD AB
    // becomes PDAB.
    const Case cases[] = {
        {"fillers only", "@@@@@@@@@@@@@@@@@@@@", "@@@@@@@", "", ""},
        {"trailing blanks go, inner blank stays", "NORD STAR           ", "PD AB  ", "NORD STAR",
         "PDAB"},
        {"short callsign loses fillers", "A", "PH1@@@@", "A", "PH1"},
        {"leading blank stays in a name", " LEAD", "ABCDEFG", " LEAD", "ABCDEFG"},
    };
    for (const Case& c : cases) {
        ShipData s;
        s.name = c.nameField;
        s.callsign = c.callsignField;
        decode(staticVoyage(1, s));
        EXPECT_EQ(decoder.SCHEEPSNAAM(), c.scheepsnaam) << c.name;
        EXPECT_EQ(decoder.CALLSIGN(), c.callsign) << c.name;
    }
}

TEST_F(ClsAisTest, StaticDataCodes) {
    ShipData s;
    s.shipType = 22;
    s.device = 15;
    s.draught = 255;
    decode(staticVoyage(1, s));
    EXPECT_EQ(decoder.SCHEEPSTYPE(), "22 - UNKNOWN SHIPTYPE, NOT IN LIST");
    EXPECT_EQ(decoder.DEVICE(), "15 - UNKNOWN DEVICE, NOT IN LIST");
    EXPECT_EQ(decoder.DRAUGHT(), 25.5);
    EXPECT_EQ(decoder.LENGTH(), 0.0);
    EXPECT_EQ(decoder.WIDTH(), 0.0);
    s.device = 8;
    decode(staticVoyage(1, s));
    EXPECT_EQ(decoder.DEVICE(), "8 - UNKNOWN DEVICE, NOT IN LIST");
}

TEST_F(ClsAisTest, ArrivalTime) {
    struct Case {
        const char* name;
        int month, day, hour, minute;
        const char* eta;
    };
    // The parts are padded to two digits and not checked for range, so month 15 and hour 31 appear
    // as sent. This differs from the base station's date and time, which change form when out of
    // range.
    const Case cases[] = {
        {"all zero", 0, 0, 0, 0, "00-00 om 00:00"},
        {"not available", 0, 0, 24, 60, "00-00 om 24:60"},
        {"ordinary", 3, 15, 14, 5, "15-03 om 14:05"},
        {"field maxima", 15, 31, 31, 63, "31-15 om 31:63"},
    };
    for (const Case& c : cases) {
        ShipData s;
        s.month = c.month;
        s.day = c.day;
        s.hour = c.hour;
        s.minute = c.minute;
        decode(staticVoyage(1, s));
        EXPECT_EQ(decoder.ETA(), c.eta) << c.name;
    }
}

// On a payload cut inside the arrival time, the minute is the last six digits present.
TEST_F(ClsAisTest, ArrivalTimeOfShortPayload) {
    ShipData s;
    s.month = 12;
    s.day = 15;
    s.hour = 14;
    s.minute = 5;
    // The arrival time covers bits 274 to 293, here 1100 01111 01110 000101 for month, day, hour
    // and minute. A cut to 48 characters keeps 288 bits and so the first 14 digits, of which the
    // last six, 101110, make minute 46.
    const std::string payload = staticVoyage(1, s);
    struct Case {
        std::size_t characters;
        const char* eta;
    };
    const Case cases[] = {
        {46, "00-03 om 00:03"},  // "11" of the month: month 3, minute the same digits
        {48, "15-12 om 14:46"},  // 14 digits: minute from 1 01110
        {49, "15-12 om 14:05"},  // the whole field
        {45, "00-00 om 00:00"},  // field empty
    };
    for (const Case& c : cases) {
        decode(payload.substr(0, c.characters));
        EXPECT_EQ(decoder.ETA(), c.eta) << c.characters << " characters";
    }
}

// A payload ending inside the name leaves fillers, which the cleaning removes.
TEST_F(ClsAisTest, NameCutShort) {
    ShipData s;
    s.name = "ABCDEFGHIJKLMNOPQRST";
    s.destination = "ROTTERDAM";
    const std::string payload = staticVoyageWriter(1, s).payload();
    // 29 characters are 174 bits and the name starts at 112, which leaves 62: ten letters and the
    // first two bits of K, both zero.
    decode(payload.substr(0, 29));  // ten name characters and two bits of the eleventh
    EXPECT_EQ(decoder.SCHEEPSNAAM(), "ABCDEFGHIJ");
    EXPECT_EQ(decoder.DESTINATION(), "");
    EXPECT_EQ(decoder.ETA(), "00-00 om 00:00");
}

TEST_F(ClsAisTest, ParseMsg24DecodesThePayloadInHand) {
    // A message 1 with status 0101: part 1 (B), ship type 01 and six zero ROT bits.
    Position p;
    // Type 24 has its part number at bits 38 and 39 and the ship type at 40 to 47. Status 5 is
    // 0101: the first 01 selects part B, and the second 01 with six zeros makes 01000000, which is
    // 64.
    p.navStatus = 5;
    decode(classA(1, 1, p));
    // Takes no payload and does not check the type: it reads the one from the last decode and
    // leaves the header as it was.
    decoder.PARSEMSG24();
    EXPECT_EQ(decoder.SCHEEPSTYPE(), "64 - UNKNOWN SHIPTYPE, NOT IN LIST");
    EXPECT_EQ(decoder.MESSAGECODE(), 1);
}

// ---------------------------------------------------------------------------------------
// Base stations and aids to navigation.

TEST_F(ClsAisTest, BaseDate) {
    struct Case {
        const char* name;
        int year, month, day;
        const char* date;
    };
    // A real date with a year from 1 to 9999 is padded to DD-MM-YYYY. Anything else is written as
    // the plain numbers, so 5 March of year 0 is 5-3-0. The leap-year rows cover the century rule:
    // 1900 has no 29 February, 2000 has one.
    const Case cases[] = {
        {"ordinary", 2024, 3, 5, "05-03-2024"},
        {"not available", 0, 0, 0, "0-0-0"},
        {"30 February", 2024, 2, 30, "30-2-2024"},
        {"31 April", 2024, 4, 31, "31-4-2024"},
        {"month 13", 2024, 13, 1, "1-13-2024"},
        {"day 0", 2024, 1, 0, "0-1-2024"},
        // Leap years.
        {"29 February 2024", 2024, 2, 29, "29-02-2024"},
        {"29 February 2023", 2023, 2, 29, "29-2-2023"},
        {"29 February 1900", 1900, 2, 29, "29-2-1900"},
        {"29 February 2000", 2000, 2, 29, "29-02-2000"},
        // Years: 0 is "not available"; small years keep four digits.
        {"year 0", 0, 3, 5, "5-3-0"},
        {"year 1", 1, 1, 1, "01-01-0001"},
        {"year 24", 24, 3, 5, "05-03-0024"},
        {"year 9999", 9999, 12, 31, "31-12-9999"},
        {"year 10000", 10000, 1, 1, "1-1-10000"},
        {"field maxima", 16383, 15, 31, "31-15-16383"},
    };
    for (const Case& c : cases) {
        BaseReport b;
        b.year = c.year;
        b.month = c.month;
        b.day = c.day;
        decode(baseStation(1, b));
        EXPECT_EQ(decoder.BASE_DATE(), c.date) << c.name;
    }
}

TEST_F(ClsAisTest, BaseTime) {
    struct Case {
        int hour, minute, second;
        const char* time;
    };
    // As with dates, a time out of range loses its padding. The rows 24:0:0 and 23:60:0 show it;
    // in 24:60:60 the numbers have two digits anyway and both forms look alike.
    const Case cases[] = {
        {0, 0, 0, "00:00:00"},    {7, 8, 9, "07:08:09"},    {23, 59, 59, "23:59:59"},
        {24, 60, 60, "24:60:60"}, {24, 0, 0, "24:0:0"},     {23, 60, 0, "23:60:0"},
        {23, 59, 60, "23:59:60"}, {31, 63, 63, "31:63:63"},
    };
    for (const Case& c : cases) {
        BaseReport b;
        b.hour = c.hour;
        b.minute = c.minute;
        b.second = c.second;
        decode(baseStation(1, b));
        EXPECT_EQ(decoder.BASE_TIME(), c.time) << c.hour << ":" << c.minute << ":" << c.second;
    }
}

TEST_F(ClsAisTest, BaseStationNameAndDevice) {
    struct Case {
        int device;
        const char* text;
    };
    const Case cases[] = {{8, "8 - GALILEO"}, {9, "9 - UNKNOWN [9]"}, {15, "15 - internal GNSS"}};
    for (const Case& c : cases) {
        BaseReport b;
        b.device = c.device;
        decode(baseStation(1, b));
        EXPECT_EQ(decoder.DEVICE(), c.text);
        EXPECT_EQ(decoder.SCHEEPSNAAM(), "BASE STATION");
    }
}

TEST_F(ClsAisTest, AidToNavigation) {
    AidReport a = kAids[1];
    a.device = 15;
    decode(aidToNavigation(992441234, a));
    EXPECT_EQ(decoder.SCHEEPSNAAM(), "BUOY TWO");
    EXPECT_EQ(decoder.ACCURACY(), "1 - HIGH (<10m)");
    EXPECT_EQ(decoder.LONGITUDE(), degrees(a.longitude));
    EXPECT_EQ(decoder.LATITUDE(), degrees(a.latitude));
    EXPECT_EQ(decoder.DEVICE(), "15 - UNKNOWN, NOT IN LIST");
    EXPECT_EQ(decoder.VIRTUAL(), "1 - VIRTUAL AtoN");

    // The accuracy is the one bit at 163 alone.
    a.accuracy = 0;
    a.virtualFlag = 0;
    a.device = 8;
    decode(aidToNavigation(992441234, a));
    // The next bit, 164, is the sign of the longitude and is one here because the longitude is
    // negative. Reading one bit too many would therefore not give 0.
    EXPECT_EQ(decoder.ACCURACY(), "0 - LOW (> 10m)");
    EXPECT_EQ(decoder.VIRTUAL(), "0 - REAL AtoN");
    EXPECT_EQ(decoder.DEVICE(), "8 - UNKNOWN, NOT IN LIST");
}

// ---------------------------------------------------------------------------------------
// Whatever arrives, a decode completes.

TEST_F(ClsAisTest, AnyPayloadDecodes) {
    // The fixed seed makes each run try the same payloads, so a failure can be repeated. Taking
    // remainders keeps that true across standard libraries, whose distribution classes may differ.
    std::mt19937 rng(7);
    // Adds four characters outside the six-bit alphabet. The byte 0x80 is negative where char is
    // signed, which would show up a table lookup that does not allow for it.
    const std::string characters = std::string(modAIS::kArmourAlphabet) + "X_ \x80";
    for (int i = 0; i < 20000; ++i) {
        // Lengths run from 0 to 199, from the empty payload to well past the 71 characters of type
        // 5.
        std::string payload(rng() % 200, '0');
        for (char& c : payload) {
            c = characters[rng() % characters.size()];
        }
        // Steer the first character to the decoded types half of the time.
        if (!payload.empty() && i % 2 == 0) {
            // The first character is the message type: 1 to 5 stand for themselves, and B, C, E
            // and H for 18, 19, 21 and 24. The 8 adds a type that writes no property.
            payload[0] = "12345BCEH8"[rng() % 10];
        }
        // The values are not checked, as random bits have no expected ones. The decoder is shared
        // by all rounds, so each decode also starts from whatever the previous one left.
        EXPECT_TRUE(decoder.DECODE_AISMESSAGE(payload));
    }
}

}  // namespace
}  // namespace brenlow
