/*
 * Checks the table of settings keys as a whole: names, order, first-start values and how each key
 * parses its stored text. The keys have different value types, so underTest wraps each one in a
 * function that parses and returns the result as text, which lets one table of cases cover them
 * all. Two lists are held against each other: kSettingsTable from the program and kKeys here. A
 * key added to the program therefore fails these tests until it is listed and has cases.
 */
#include "settings/settings_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "settings/settings_checks.h"
#include "settings/settings_store.h"
#include "support/fakes.h"

namespace brenlow {
namespace {

// ---- What a parse made, as one line of text, so rows of every kind fit one table ----------
std::string shown(bool on) {
    // Pass texts to these overloads as std::string: a char pointer converts to bool before it
    // converts to std::string, and would come out as "on".
    return on ? "on" : "off";
}
std::string shown(int number) {
    return std::to_string(number);
}
std::string shown(double number) {
    // std::to_string writes a double with six decimals, so 1.5 is expected as 1.500000 in the
    // cases.
    return std::to_string(number);
}
std::string shown(const std::string& text) {
    // The quotes keep an empty text, shown as "", apart from a missing value, shown as absent, and
    // make leftover blanks visible.
    std::string quoted = "\"";
    quoted += text;
    quoted += '"';
    return quoted;
}
std::string shown(const std::vector<std::string>& names) {
    std::string text = "[";
    for (const std::string& name : names) {
        // The text already holds the opening bracket, so a length above 1 means that a name has
        // been added and a comma is due.
        text += text.size() > 1 ? "," : "";
        text += shown(name);
    }
    return text + "]";
}
std::string shown(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) {
        if (!text.empty()) {
            text += ',';
        }
        text += std::to_string(n);
    }
    return text;
}
// The overloads for plain and standard types have to stand above this template. Argument-dependent
// lookup for a std::string or std::vector searches namespace std and would not find one declared
// further down.
template <class T>
std::string shown(const std::optional<T>& value) {
    return value ? shown(*value) : "absent";
}
// A complaint follows the value after " / ", so a case without that part also checks that nothing
// was complained about. SpotNames=yes, for example, gives "off / SpotNames=yes in config.ini is
// not 0 or 1".
template <class T>
std::string shown(const CheckedSetting<T>& checked) {
    std::string text = shown(checked.value);
    if (!checked.complaint.empty()) {
        text += " / ";
        text += checked.complaint;
    }
    return text;
}

// One key with its value type hidden: row identifies it in kSettingsTable by address, and parse
// gives the result as text.
struct KeyUnderTest {
    const SettingRow* row;
    std::function<std::string(StoredText)> parse;
};
// The function holds a reference to the key, not a copy, so the key must outlive it. Do not pass a
// temporary.
template <class T>
KeyUnderTest underTest(const SettingKey<T>& key) {
    return {&key, [&key](StoredText stored) { return shown(key.parse(stored)); }};
}

// Building this list takes just the addresses of the keys; they are not parsed until a test runs.
// The order does not matter, since tests look keys up by row address or by name.
const KeyUnderTest kKeys[] = {
    underTest(kUdpPortKey),        underTest(kMonitorOnStartupKey), underTest(kTraceKey),
    underTest(kMyStationIdKey),    underTest(kMyLocatorKey),        underTest(kMyQrgKey),
    underTest(kMinDistanceKey),    underTest(kAllowRepeatersKey),   underTest(kSpotHostKey),
    underTest(kSpotNamesKey),      underTest(kHttpListenKey),       underTest(kHttpHostsKey),
    underTest(kAlertKmKey),        underTest(kAlertCommandKey),     underTest(kLogRetentionDaysKey),
    underTest(kTcpSourceKey),      underTest(kSerialSourceKey),     underTest(kForwardKey),
    underTest(kWindowGeometryKey), underTest(kWindowMaximizedKey),  underTest(kMapSplitKey),
    underTest(kMapPeriodKey),      underTest(kOpeningFactorKey),    underTest(kAlertOnOpeningKey),
};

// In firstStart, "" and {} differ: MyStationId is written on a first start with an empty value,
// SpotHost is not written at all. The order of the rows counts as well, because the comparison
// goes by index.
TEST(SettingsTable, EveryKeyWithItsStoredNameAndFirstStartValue) {
    const struct {
        std::string_view name;
        std::optional<std::string_view> firstStart;
    } expected[] = {
        // written by a first start, in this order
        {"UdpPort", "4158"},
        {"MonitorOnStarup", "0"},  // the slip stays: files in use carry it
        {"Trace", "0"},
        {"MyStationId", ""},
        {"MyLocator", ""},
        {"MyQRG", "1"},
        {"MinDistance", "300"},
        {"AllowRepeaters", "0"},
        // set by hand or by the command line
        {"SpotHost", {}},
        {"SpotNames", {}},
        {"HttpListen", {}},
        {"HttpHosts", {}},
        {"AlertKm", {}},
        {"AlertCommand", {}},
        {"LogRetentionDays", {}},
        {"TcpSource", {}},
        {"SerialSource", {}},
        {"Forward", {}},
        // kept by the window
        {"WindowGeometry", {}},
        {"WindowMaximized", {}},
        {"MapSplit", {}},
        {"MapPeriod", {}},
        {"OpeningFactor", {}},
        {"AlertOnOpening", {}},
    };
    // Stops the test on a difference in length, so that the loop below cannot index past the end
    // of the shorter table.
    ASSERT_EQ(std::size(kSettingsTable), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(kSettingsTable[i]->name, expected[i].name) << "row " << i;
        EXPECT_EQ(kSettingsTable[i]->firstStart, expected[i].firstStart) << expected[i].name;
    }
}

// Lookups in config.ini ignore case, so two names that differ only in case would share one line of
// the file.
TEST(SettingsTable, NamesDifferAsConfigIniComparesThem) {
    std::set<std::string> seen;
    for (const SettingRow* row : kSettingsTable) {
        std::string lower(row->name);
        // The parameter is unsigned char because std::tolower is undefined for negative values
        // other than EOF, which a plain char can hold.
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_TRUE(seen.insert(lower).second) << row->name;
    }
}

// Compares row addresses, so a key counts as present only if the table points at that same object
// and not at one with an equal name.
TEST(SettingsTable, EveryKeyIsInTheTableAndUnderTest) {
    ASSERT_EQ(std::size(kKeys), std::size(kSettingsTable));
    for (const KeyUnderTest& key : kKeys) {
        EXPECT_NE(std::find(std::begin(kSettingsTable), std::end(kSettingsTable), key.row),
                  std::end(kSettingsTable))
            << key.row->name;
    }
}

// Only rows with a first-start value reach the file, in table order, which makes eight lines. The
// comparison is byte for byte, so moving such a row or changing its default shows up here.
TEST(SettingsTable, FirstStartWritesTheFileOfEveryEarlierVersion) {
    FakeFileSystem fs;
    fs.directories.insert("/cfg");
    SettingsStore store(fs, "/cfg/config.ini");
    ASSERT_TRUE(store.writeFirstStart());
    EXPECT_EQ(fs.files["/cfg/config.ini"],
              "[OPTIONS]\r\nUdpPort=4158\r\nMonitorOnStarup=0\r\nTrace=0\r\nMyStationId=\r\n"
              "MyLocator=\r\nMyQRG=1\r\nMinDistance=300\r\nAllowRepeaters=0\r\n");
}

// Each case goes through the key's own parse, without a store or a file. Similar keys follow
// different rules: Trace=10 is on because the first character decides, while WindowMaximized=10 is
// off because the whole text must be 1. Missing and unusable values may differ too: MinDistance
// gives absent without a key but 300 for "far". Limits are tried on both sides, as with AlertKm,
// where 20040 is kept and 20041 becomes 0 with a complaint.
TEST(SettingsTable, EachKeyParsesGoodBadAndAbsentValues) {
    const struct {
        std::string_view key;
        // {} stands for a key that is not in the file, "" for one that is there without a value.
        StoredText stored;  // as config.ini holds it, its blanks and quotes already read off
        std::string parsed;
    } cases[] = {
        // UdpPort: the text between spaces, checked only when monitoring starts
        {"UdpPort", "4159", "\"4159\""},
        {"UdpPort", "  4159 ", "\"4159\""},
        {"UdpPort", "abc", "\"abc\""},
        {"UdpPort", {}, "absent"},
        // MonitorOnStarup, Trace, AllowRepeaters: only a leading "1" is on
        {"MonitorOnStarup", "1", "on"},
        {"MonitorOnStarup", "2", "off"},
        {"MonitorOnStarup", {}, "off"},
        {"Trace", "10", "on"},
        {"Trace", "01", "off"},
        {"Trace", "", "off"},
        {"Trace", {}, "off"},
        {"AllowRepeaters", "1", "on"},
        {"AllowRepeaters", "0", "off"},
        {"AllowRepeaters", {}, "off"},
        // MyStationId, MyLocator: trimmed, not upper-cased
        {"MyStationId", " pa3xyz ", "\"pa3xyz\""},
        {"MyStationId", "", "\"\""},
        {"MyStationId", {}, "absent"},
        {"MyLocator", "jo22ab", "\"jo22ab\""},
        {"MyLocator", {}, "absent"},
        // MyQRG: "0", "1" by the first character, anything else the last entry
        {"MyQRG", "0", "0"},
        {"MyQRG", "1", "1"},
        {"MyQRG", "2", "2"},
        {"MyQRG", "10", "1"},
        {"MyQRG", "x", "2"},
        {"MyQRG", "", "2"},
        {"MyQRG", {}, "2"},
        // MinDistance: the entry the text begins with, the first when it names none
        {"MinDistance", "300", "300"},
        {"MinDistance", "2000 km", "2000"},
        {"MinDistance", "1 200", "1200"},
        {"MinDistance", "350", "300"},
        {"MinDistance", "far", "300"},
        {"MinDistance", {}, "absent"},
        // SpotHost: trimmed; blank is the service's
        {"SpotHost", " spots.example.org ", "\"spots.example.org\""},
        {"SpotHost", "  ", "absent"},
        {"SpotHost", {}, "absent"},
        // SpotNames: 1 or 0, anything else said
        {"SpotNames", "1", "on"},
        {"SpotNames", "0", "off"},
        {"SpotNames", "", "off"},
        {"SpotNames", {}, "off"},
        {"SpotNames", "yes", "off / SpotNames=yes in config.ini is not 0 or 1"},
        // HttpListen: as stored; "off" and "" are read where the page is served
        {"HttpListen", "0.0.0.0:8158", "\"0.0.0.0:8158\""},
        {"HttpListen", "", "\"\""},
        {"HttpListen", {}, "absent"},
        // HttpHosts: names between commas, blanks around them dropped
        {"HttpHosts", " ais.example.org, pi.lan ,,", "[\"ais.example.org\",\"pi.lan\"]"},
        {"HttpHosts", "", "[]"},
        {"HttpHosts", {}, "[]"},
        // OpeningFactor: a number above 1, a point for decimals whatever the locale
        {"OpeningFactor", {}, "1.500000"},
        {"OpeningFactor", "", "1.500000"},
        {"OpeningFactor", "2", "2.000000"},
        {"OpeningFactor", "1.25", "1.250000"},
        {"OpeningFactor", "1",
         "1.500000 / OpeningFactor=1 in config.ini is not a number above 1; openings use 1.5x"},
        {"OpeningFactor", "1,5",
         "1.500000 / OpeningFactor=1,5 in config.ini is not a number above 1; openings use 1.5x"},
        {"OpeningFactor", "nan",
         "1.500000 / OpeningFactor=nan in config.ini is not a number above 1; openings use 1.5x"},
        // AlertOnOpening: exactly 1
        {"AlertOnOpening", "1", "on"},
        {"AlertOnOpening", "yes", "off"},
        {"AlertOnOpening", {}, "off"},
        // AlertKm: whole km, 0 for off
        {"AlertKm", "500", "500"},
        {"AlertKm", "20040", "20040"},
        {"AlertKm", "", "0"},
        {"AlertKm", {}, "0"},
        {"AlertKm", "20041",
         "0 / AlertKm=20041 is not a distance in whole km (0 to 20040, 0 for off)"},
        {"AlertKm", "far", "0 / AlertKm=far is not a distance in whole km (0 to 20040, 0 for off)"},
        // AlertCommand: empty is none
        {"AlertCommand", "/usr/bin/say", "\"/usr/bin/say\""},
        {"AlertCommand", "", "absent"},
        {"AlertCommand", {}, "absent"},
        // LogRetentionDays: whole days up to 100 years, else the default
        {"LogRetentionDays", "0", "0"},
        {"LogRetentionDays", "36525", "36525"},
        {"LogRetentionDays", "36526", "400"},
        {"LogRetentionDays", "12x", "400"},
        {"LogRetentionDays", {}, "400"},
        // the feeds: as stored, checked together by parseFeedSettings
        {"TcpSource", "decoder:10110", "\"decoder:10110\""},
        {"TcpSource", {}, "absent"},
        {"SerialSource", "/dev/ttyUSB0:4800", "\"/dev/ttyUSB0:4800\""},
        {"SerialSource", {}, "absent"},
        {"Forward", "a:1,b:2", "\"a:1,b:2\""},
        {"Forward", "", "\"\""},
        {"Forward", {}, "absent"},
        // the window's place: exactly so many whole numbers
        {"WindowGeometry", "10, 20,800 ,600", "10,20,800,600"},
        {"WindowGeometry", "-5,0,1,1", "-5,0,1,1"},
        {"WindowGeometry", "1,2,3", "absent"},
        {"WindowGeometry", "1,2,3,4,5", "absent"},
        {"WindowGeometry", "1,2,3,x", "absent"},
        {"WindowGeometry", {}, "absent"},
        {"WindowMaximized", "1", "on"},
        {"WindowMaximized", "10", "off"},
        {"WindowMaximized", {}, "off"},
        {"MapSplit", "500,300", "500,300"},
        {"MapSplit", "500", "absent"},
        {"MapPeriod", "2", "2"},
        {"MapPeriod", "2,3", "absent"},
        {"MapPeriod", {}, "absent"},
    };
    // Holds views of the names in the case table, whose literals outlive the set.
    std::set<std::string_view> tested;
    for (const auto& c : cases) {
        const auto key = std::find_if(std::begin(kKeys), std::end(kKeys),
                                      [&c](const KeyUnderTest& k) { return k.row->name == c.key; });
        // A name in the cases that matches no key must end the test here, because the next line
        // dereferences the result.
        ASSERT_NE(key, std::end(kKeys)) << c.key;
        EXPECT_EQ(key->parse(c.stored), c.parsed) << c.key << "=" << c.stored.value_or("(absent)");
        tested.insert(c.key);
    }
    // Goes by the program's table and not by the cases, so a key that nobody wrote a case for is
    // reported by name.
    for (const SettingRow* row : kSettingsTable) {
        EXPECT_TRUE(tested.count(row->name)) << row->name << " has no cases";
    }
}

TEST(MinDistanceList, FindsTheEntryOfADistance) {
    const struct {
        const char* name;
        double km;
        std::optional<int> entry;
    } cases[] = {
        {"lowest-", 299, std::nullopt},
        {"lowest", 300, 0},
        {"between", 350, std::nullopt},
        {"1200", 1200, 8},
        {"highest", 2000, 10},
        {"highest+", 2001, std::nullopt},
        {"fraction", 300.5, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(minDistanceEntry(c.km), c.entry) << c.name;
    }
    // Spells out the whole list, so adding or removing a distance fails here, and the positions
    // after it shift in the cases above.
    EXPECT_EQ(minDistanceChoicesText(),
              "300, 400, 500, 600, 700, 800, 900, 1000, 1200, 1500, 2000");
}

}  // namespace
}  // namespace brenlow
