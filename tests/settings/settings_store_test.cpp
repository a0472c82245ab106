/*
 * Tests settings storage at two levels. profileLookup and profileUpdate work purely on the text of
 * an ini file, taking it as a string and returning a value or the complete new text. SettingsStore
 * puts file access around them through a file system object, so most of its tests run on a fake in
 * memory and the last one on a real temporary folder. A write reads the old file, changes the text
 * and replaces the file as a whole.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "support/fakes.h"

namespace brenlow {
namespace {

using namespace std::string_literals;

// Names match without regard to case and the first match wins, also across repeated sections. An
// empty value and a missing key are different answers: "" against no value. Texts with a NUL
// inside carry the s suffix, because a plain literal would end at the NUL when converted to
// std::string.
TEST(ProfileLookup, ReadsAsTheWindowsProfileFunctions) {
    const std::string longValue(2000, 'v');
    // Long enough to show that no fixed line buffer cuts a line in two and turns its tail into a
    // key or section.
    const std::string hugeLine(100000, 'x');
    const struct {
        const char* name;
        std::string text;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        // names
        {"exact", "[OPTIONS]\r\nUdpPort=4158\r\n", "UdpPort", "4158"},
        {"key in another case", "[OPTIONS]\r\nudpPORT=4158\r\n", "UdpPort", "4158"},
        {"section in another case", "[options]\r\nUdpPort=4158\r\n", "UdpPort", "4158"},
        {"blanks around names and value", "  [ OPTIONS ]  \r\n\t UdpPort  =  41 58 \t\r\n",
         "UdpPort", "41 58"},
        {"LF line ends", "[OPTIONS]\nA=1\nUdpPort=4158\n", "UdpPort", "4158"},
        {"no final line end", "[OPTIONS]\r\nUdpPort=4158", "UdpPort", "4158"},
        {"first of two", "[OPTIONS]\r\nUdpPort=1\r\nUdpPort=2\r\n", "UdpPort", "1"},
        {"second section of the same name", "[OPTIONS]\r\nA=1\r\n[X]\r\n[OPTIONS]\r\nB=2\r\n", "B",
         "2"},
        // values
        {"empty value", "[OPTIONS]\r\nMyStationId=\r\n", "MyStationId", ""},
        {"equals sign in value", "[OPTIONS]\r\nA=b=c\r\n", "A", "b=c"},
        {"double quotes", "[OPTIONS]\r\nA=\"  x \"\r\n", "A", "  x "},
        {"single quotes", "[OPTIONS]\r\nA='x'\r\n", "A", "x"},
        {"unmatched quotes", "[OPTIONS]\r\nA=\"x'\r\n", "A", "\"x'"},
        {"one quote", "[OPTIONS]\r\nA=\"\r\n", "A", "\""},
        {"just two quotes", "[OPTIONS]\r\nA=\"\"\r\n", "A", ""},
        {"cut to 1023", "[OPTIONS]\r\nA=" + longValue + "\r\n", "A", longValue.substr(0, 1023)},
        {"NUL ends the value", "[OPTIONS]\r\nA=ab\0cd\r\n"s, "A", "ab"},
        // what is not a key
        {"missing key", "[OPTIONS]\r\nA=1\r\n", "B", std::nullopt},
        {"key of another section", "[OTHER]\r\nUdpPort=1\r\n", "UdpPort", std::nullopt},
        {"key before any section", "UdpPort=1\r\n[OPTIONS]\r\n", "UdpPort", std::nullopt},
        {"comment", "[OPTIONS]\r\n;UdpPort=1\r\n", "UdpPort", std::nullopt},
        {"line without equals", "[OPTIONS]\r\nUdpPort\r\n", "UdpPort", std::nullopt},
        {"empty file", "", "UdpPort", std::nullopt},
        // damage
        {"huge line", hugeLine + "\r\n[OPTIONS]\r\nA=1\r\n", "A", "1"},
        {"huge section name", "[" + hugeLine + "\r\nA=1\r\n", "A", std::nullopt},
        {"NUL in a line", "[OPT\0IONS]\r\nA=1\r\n[OPTIONS]\r\nA=2\r\n"s, "A", "2"},
        {"binary garbage", "\x01\xff[\x80=\r\r\n]=\n=\n[\n"s, "A", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(profileLookup(c.text, "OPTIONS", c.key), c.value) << c.name;
    }
}

// A replaced line keeps the key's spelling from the file but loses the blanks around it: "
// udpport = 1 " becomes "udpport=4158". A new key goes after the last non-blank line of its
// section, ahead of the empty lines that separate it from the next. A value is cut at the first
// CR, LF or NUL, so "2\r\nTrace=1" stores just 2. A refused key returns the text untouched,
// without even adding a final line end.
TEST(ProfileUpdate, ChangesOneLineAndKeepsTheRest) {
    const struct {
        const char* name;
        std::string before;
        const char* key;
        std::string value;
        std::string after;
    } cases[] = {
        {"new file", "", "UdpPort", "4158", "[OPTIONS]\r\nUdpPort=4158\r\n"},
        {"replaced in place, file's spelling kept",
         "; my station\r\n[OTHER]\r\nUdpPort=9\r\n\r\n[OPTIONS]\r\n  udpport = 1 \r\nTrace=0\r\n",
         "UdpPort", "4158",
         "; my station\r\n[OTHER]\r\nUdpPort=9\r\n\r\n[OPTIONS]\r\nudpport=4158\r\nTrace=0\r\n"},
        {"added at the end of its section", "[OPTIONS]\r\nA=1\r\n; note\r\n\r\n[OTHER]\r\nB=2\r\n",
         "C", "3", "[OPTIONS]\r\nA=1\r\n; note\r\nC=3\r\n\r\n[OTHER]\r\nB=2\r\n"},
        {"added to an empty section", "[OPTIONS]\r\n[OTHER]\r\n", "C", "3",
         "[OPTIONS]\r\nC=3\r\n[OTHER]\r\n"},
        {"added to the first of two sections", "[OPTIONS]\r\nA=1\r\n[OPTIONS]\r\nB=2\r\n", "C", "3",
         "[OPTIONS]\r\nA=1\r\nC=3\r\n[OPTIONS]\r\nB=2\r\n"},
        {"missing section appended", "[OTHER]\nB=2", "C", "3",
         "[OTHER]\r\nB=2\r\n[OPTIONS]\r\nC=3\r\n"},
        {"LF file comes back with CR LF", "[OPTIONS]\nA=1\n", "A", "2", "[OPTIONS]\r\nA=2\r\n"},
        {"empty value", "[OPTIONS]\r\nA=1\r\n", "A", "", "[OPTIONS]\r\nA=\r\n"},
        {"value kept as given", "", "A", " \"x\" ", "[OPTIONS]\r\nA= \"x\" \r\n"},
        {"long value written whole", "", "A", std::string(1500, 'v'),
         "[OPTIONS]\r\nA=" + std::string(1500, 'v') + "\r\n"},
        // a value can never add a line
        {"CR LF injection", "[OPTIONS]\r\nA=1\r\n", "A", "2\r\nTrace=1", "[OPTIONS]\r\nA=2\r\n"},
        {"LF injection", "", "A", "\n[OTHER]", "[OPTIONS]\r\nA=\r\n"},
        {"CR injection", "", "A", "x\ry", "[OPTIONS]\r\nA=x\r\n"},
        {"NUL", "", "A", "x\0y"s, "[OPTIONS]\r\nA=x\r\n"},
        // keys that would not read back as themselves change nothing
        {"key with equals", "[OPTIONS]\r\n", "A=B", "1", "[OPTIONS]\r\n"},
        {"key with line break", "x", "A\nB", "1", "x"},
        {"empty key", "x", "", "1", "x"},
        // damage is carried along
        {"garbage kept", "\x01\xff\0junk\r\n"s, "A", "1",
         "\x01\xff\0junk\r\n[OPTIONS]\r\nA=1\r\n"s},
    };
    for (const auto& c : cases) {
        const std::string after = profileUpdate(c.before, "OPTIONS", c.key, c.value);
        EXPECT_EQ(after, c.after) << c.name;
    }
}

// The text is carried from one round to the next, so the first value creates the section and the
// later ones replace its line. The same key under OTHER must stay 9 throughout, which shows that
// the update keeps to its section.
TEST(ProfileUpdate, EveryWrittenValueReadsBack) {
    std::string text = "[OTHER]\r\nA=9\r\n";
    // 1023 characters is the longest value a lookup returns whole. Values in outer quotes or
    // blanks are left out, since reading strips those. "[x]" and ";x" look like a section and a
    // comment, but after "A=" they are plain values.
    const std::string values[] = {"", "x", "4158", "a b", std::string(1023, 'z'), "[x]", ";x"};
    for (const std::string& v : values) {
        text = profileUpdate(text, "OPTIONS", "A", v);
        EXPECT_EQ(profileLookup(text, "OPTIONS", "A"), v);
        EXPECT_EQ(profileLookup(text, "OTHER", "A"), "9");
    }
}

// The store is built from fs and path, so both must be declared before it. SetUp provides the
// folder but no file: tests that need an existing file put its text into fs.files themselves.
struct StoreFixture : ::testing::Test {
    FakeFileSystem fs;
    const std::string path = "/cfg/Brenlow/config.ini";
    SettingsStore store{fs, path};
    void SetUp() override { fs.directories.insert("/cfg/Brenlow"); }
};

TEST_F(StoreFixture, MissingFileOrKeyReadsAsAbsent) {
    EXPECT_EQ(store.read("UdpPort"), std::nullopt);
    fs.files[path] = "[OPTIONS]\r\nTrace=1\r\n";
    EXPECT_EQ(store.read("UdpPort"), std::nullopt);
    EXPECT_EQ(store.read("trace"), "1");
}

TEST_F(StoreFixture, WritesReplaceTheWholeFile) {
    EXPECT_TRUE(store.write("UdpPort", "4158"));
    // Both entries go into one replacement, so the count below is 2 for three keys written.
    // UdpPort from the first write must survive the second.
    const SettingsStore::Entry entries[] = {{"Trace", "1"}, {"MyQRG", "2"}};
    EXPECT_TRUE(store.writeAll(entries));
    EXPECT_EQ(fs.files[path], "[OPTIONS]\r\nUdpPort=4158\r\nTrace=1\r\nMyQRG=2\r\n");
    EXPECT_EQ(fs.replaceCount, 2);
}

TEST_F(StoreFixture, FailedReplaceKeepsTheOldFile) {
    fs.files[path] = "[OPTIONS]\r\nUdpPort=4158\r\n";
    // The failure comes at the last step, after the new text has been made; the old file must
    // still be complete.
    fs.failReplace = true;
    EXPECT_FALSE(store.write("UdpPort", "1"));
    EXPECT_EQ(fs.files[path], "[OPTIONS]\r\nUdpPort=4158\r\n");
}

TEST_F(StoreFixture, FileThatCannotBeReadIsNeverOverwritten) {
    // The file is present in the fake, yet reading it gives nothing. Taking that for an empty file
    // would make the next write replace all the user's settings with a single key, so the write
    // has to fail before any replacement.
    struct Unreadable : FakeFileSystem {
        std::optional<std::string> readFile(const std::string&) override { return std::nullopt; }
    } unreadable;
    unreadable.directories.insert("/cfg/Brenlow");
    unreadable.files[path] = "[OPTIONS]\r\nUdpPort=4158\r\n";
    SettingsStore s(unreadable, path);
    EXPECT_EQ(s.read("UdpPort"), std::nullopt);
    EXPECT_FALSE(s.write("UdpPort", "1"));
    EXPECT_EQ(unreadable.replaceCount, 0);
}

TEST(SettingsStoreOnDisk, ReplacesAtomicallyAndLeavesNoTemporaryFile) {
    // mkdtemp writes the chosen name over the X characters, so this must be a writable array and
    // not a pointer to a literal.
    char dirTemplate[] = "/tmp/brenlow-settings-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    const std::filesystem::path dir = dirTemplate;
    PosixFileSystem fs;
    SettingsStore store(fs, (dir / "config.ini").string());
    EXPECT_TRUE(store.write("UdpPort", "4158"));
    EXPECT_TRUE(store.write("Trace", "1"));
    EXPECT_EQ(store.read("UdpPort"), "4158");
    EXPECT_EQ(fs.readFile((dir / "config.ini").string()),
              "[OPTIONS]\r\nUdpPort=4158\r\nTrace=1\r\n");
    // A count of one means that config.ini is alone in the folder, with no temporary file left
    // beside it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir),
                            std::filesystem::directory_iterator()),
              1);
    // A folder that is gone: the write fails and nothing appears.
    SettingsStore lost(fs, (dir / "missing" / "config.ini").string());
    EXPECT_FALSE(lost.write("UdpPort", "1"));
    EXPECT_EQ(lost.read("UdpPort"), std::nullopt);
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace brenlow
