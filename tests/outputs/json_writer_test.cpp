#include "outputs/json_writer.h"

#include <gtest/gtest.h>

#include <limits>

#include "platform/locale_format.h"
#include "support/scoped_zone.h"

namespace brenlow {
namespace {

TEST(JsonWriterTest, FixedDecimals) {
    struct Case {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {79.4117, 1, "79.4"},   {282.25, 1, "282.2"},  // an exact half goes to the even digit
        {0, 1, "0.0"},          {359.94, 1, "359.9"},
        {359.96, 1, "360.0"},  // the writer only writes; wrapping is the caller's
        {-3.7038, 3, "-3.704"}, {12, 0, "12"},
    };
    for (const auto& c : cases) {
        std::string out = "x";
        appendJsonFixed(out, c.value, c.decimals);
        EXPECT_EQ(out, std::string("x") + c.text) << c.value;
    }
}

// A log or a file can hold what JSON cannot write; the output stays JSON.
TEST(JsonWriterTest, NonFiniteNumbersAreNull) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const double value : {inf, -inf, nan}) {
        std::string out;
        appendJsonNumber(out, value);
        out += ',';
        appendJsonNumber(out, static_cast<float>(value));
        out += ',';
        appendJsonFixed(out, value, 1);
        EXPECT_EQ(out, "null,null,null") << value;
    }
}

TEST(JsonWriterTest, Booleans) {
    std::string out;
    appendJsonBool(out, true);
    out += ',';
    appendJsonBool(out, false);
    EXPECT_EQ(out, "true,false");
}

TEST(JsonWriterTest, EventTimeIsTheSameInEveryLocale) {
    EXPECT_EQ(isoDateTime(makeLocalTime(2024, 12, 14, 9, 5, 3, 7)), "2024-12-14T09:05:03.007");
    EXPECT_EQ(isoDateTime(makeLocalTime(2000, 1, 1)), "2000-01-01T00:00:00.000");
    EXPECT_EQ(isoDateTime(makeLocalTime(1999, 12, 31, 23, 59, 59, 999)), "1999-12-31T23:59:59.999");
}

// JSON and API times name their instant: the zone's offset on that date, DST included.
TEST(JsonWriterTest, EventTimeCarriesTheZonesOffsetOnThatDate) {
    struct Case {
        const char* zone;
        LocalTime time;
        const char* expected;
    };
    const Case cases[] = {
        {kCentralEurope, makeLocalTime(2024, 12, 14, 9, 5, 3, 7), "2024-12-14T09:05:03.007+01:00"},
        {kCentralEurope, makeLocalTime(2024, 7, 1, 12, 0, 0), "2024-07-01T12:00:00.000+02:00"},
        // the last hour of summer time, then winter time again
        {kCentralEurope, makeLocalTime(2024, 10, 27, 1, 59, 59), "2024-10-27T01:59:59.000+02:00"},
        {kCentralEurope, makeLocalTime(2024, 10, 27, 3, 0, 0), "2024-10-27T03:00:00.000+01:00"},
        {"UTC0", makeLocalTime(2026, 12, 17, 18, 9, 25, 127), "2026-12-17T18:09:25.127+00:00"},
        {"NST+3:30", makeLocalTime(2026, 1, 2, 3, 4, 5), "2026-01-02T03:04:05.000-03:30"},
        {"IST-5:30", makeLocalTime(2026, 1, 2, 3, 4, 5), "2026-01-02T03:04:05.000+05:30"},
    };
    for (const Case& c : cases) {
        const ScopedZone zone(c.zone);
        EXPECT_EQ(isoDateTimeOffset(c.time), c.expected) << c.zone;
    }
}

}  // namespace
}  // namespace brenlow
