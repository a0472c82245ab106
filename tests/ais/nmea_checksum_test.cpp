#include "ais/sentence.h"

#include <gtest/gtest.h>

namespace brenlow::modAIS {
namespace {

TEST(NmeaChecksumTest, XorsAllButFirstAndLastThree) {
    struct Case {
        const char* sentence;
        const char* checksum;
    };
    const Case cases[] = {
        {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*5C", "5C"},
        {"!AIVDM,1,1,,B,177KQJ5000G?tO`K>RA1wUbN0TKH,0*xx", "5C"},  // the digits are not read
        {"!AB*00", "03"},                                           // below 16: leading zero
        {"!Aj*00", "2B"},                                           // upper-case letters
        {"!AA*00", "00"},
        {"!\xFF\x01*00", "FE"},  // bytes above 127 count by their unsigned value
        {"!A*00", "41"},         // five characters: only the second counts
        {"!*00", "00"},          // four or fewer cover nothing
        {"", "00"},
        {"!", "00"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NMEA_CHECKSUM(c.sentence), c.checksum) << c.sentence;
    }
}

}  // namespace
}  // namespace brenlow::modAIS
