// The window under faults of its surroundings: a damaged config.ini, a spot socket that never
// gets a datagram out.
#include <gtest/gtest.h>

#include <string>

#include "support/form1_harness.h"

namespace brenlow {
namespace {

using namespace std::string_literals;

const std::string kKeys =
    "UdpPort=4160\r\nMonitorOnStarup=0\r\nTrace=0\r\nMyStationId=PA3XYZ\r\nMyLocator=JO22AB\r\n"
    "MyQRG=0\r\nMinDistance=500\r\nAllowRepeaters=1\r\n";

// The damage is put between the section header and the good keys, so the reader has to get past it
// before it finds a single setting. Both checks of the file compare whole strings, so a save that
// dropped or tidied the odd bytes would fail.
TEST(DamagedConfig, StartUpReadsWhatItCanAndASaveKeepsEveryOtherByte) {
    const struct {
        const char* what;
        std::string damage;
    } cases[] = {
        {"garbage", "\x01\xff\x80=\r\r]=\r\n=\r\n;\xfe\r\n\t\r\n"s},
        {"a line of 100 kB", std::string(100000, 'x') + "\r\n"},
        {"a NUL", "Junk\0Key=1\r\n"s},
        {"a 100 kB value of another key", "Other=" + std::string(100000, 'y') + "\r\n"},
    };
    for (const auto& c : cases) {
        Form1Fixture f;
        const std::string before = "[OPTIONS]\r\n" + c.damage + kKeys;
        f.storeIni(before);
        f.form.Form_Load();
        EXPECT_EQ(f.form.TBUdpPort.text(), "4160") << c.what;
        EXPECT_EQ(f.form.TBCallsign.text(), "PA3XYZ") << c.what;
        // 500 km is item 2 of the list, which starts at 300 km.
        EXPECT_EQ(f.form.CBDistance.listIndex(), 2) << c.what;
        EXPECT_EQ(f.form.CBRepeaters.value(), 1) << c.what;
        EXPECT_EQ(f.ini(), before) << c.what << ": start-up wrote";

        f.form.TBUdpPort.setText("4170");
        f.form.TBUdpPort_LostFocus();
        std::string after = before;
        // UdpPort=4160 is 12 characters long and its replacement has the same length; the damage
        // and the other keys must come back untouched around it.
        after.replace(after.find("UdpPort=4160"), 12, "UdpPort=4170");
        EXPECT_EQ(f.ini(), after) << c.what;
    }
}

// The s suffix keeps the literal whole past its NUL; without it the stored text would stop at PA3
// and the locator line would be missing.
TEST(DamagedConfig, NulInAValueEndsIt) {
    Form1Fixture f;
    f.storeIni("[OPTIONS]\r\nMyStationId=PA3\0XYZ\r\nMyLocator=JO22AB\r\n"s);
    f.form.Form_Load();
    EXPECT_EQ(f.form.TBCallsign.text(), "PA3");
    EXPECT_EQ(f.form.TBLocator.text(), "JO22AB");
}

// Ship 227000001 at JN60AM, 808 km from JM19HN, on channel A.
const std::string kDxSentence = "!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C\r\n";

TEST(SpotSocketFaults, EverySendFailingLosesNoSpotAndQueuesNothing) {
    Form1Fixture f;
    f.storeIni(
        "[OPTIONS]\r\nMyStationId=STN01\r\nMyLocator=JM19HN\r\nMonitorOnStarup=1\r\n"
        "MyQRG=0\r\nMinDistance=300\r\nTrace=1\r\n");
    f.form.Form_Load();
    ASSERT_EQ(f.form.CStart.caption(), "&Stop monitoring");
    // The spot host never resolves, so every datagram fails to leave.
    f.winsock2.sendError = SocketError{11001, "Host not found"};
    const auto at = [&f](int hour, int minute) {
        f.clock.set(makeLocalTime(2024, 5, 1, hour, minute, 5));
        f.form.Winsock1_DataArrival(kDxSentence);
    };
    // The first datagram registers the ship without a spot, so four spots need five datagrams.
    at(10, 1);  // registered
    // The spots fall at minutes 17, 33, 49 and 65 of hour 10, the last one meaning 11:05.
    for (int spot = 1; spot <= 4; ++spot) {
        at(10, 1 + 16 * spot);  // each past the quiet time of the one before
    }
    EXPECT_EQ(f.form.spotsSent(), 4);
    EXPECT_TRUE(f.winsock2.sent.empty());
    // These 22 characters end just after 05/, so the rest of the date stays out of the check.
    EXPECT_EQ(f.form.LNumSpots.caption().substr(0, 22), "4 spots sent since 05/");
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = f.form.TBSpots.text().find("\r\n", at)) != std::string::npos;
         at += 2) {
        ++lines;
    }
    EXPECT_EQ(lines, 4u);
    std::size_t errors = 0;
    const std::string trace = f.traceText();
    // Moving on by one character is enough to avoid finding the same match again.
    for (std::size_t at = 0;
         (at = trace.find("** SendSpot Error 11001 - Host not found", at)) != std::string::npos;
         ++at) {
        ++errors;
    }
    EXPECT_EQ(errors, 4u);

    // Once the host answers, the next spot goes out alone: nothing was held back.
    f.winsock2.sendError.reset();
    at(11, 30);
    ASSERT_EQ(f.winsock2.sent.size(), 1u);
    EXPECT_EQ(f.winsock2.sent[0],
              "AIS|STN01|JM19HN|161975|227000001|JN60AM|0|" + f.form.programVersion + "|");
    // The count goes from 4 to 5, so the four failed sends stay counted.
    EXPECT_EQ(f.form.spotsSent(), 5);
}

}  // namespace
}  // namespace brenlow
