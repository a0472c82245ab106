/*
 * Runs TraceLog on a clock that stands still and a file system held in memory, so a test can
 * compare whole file contents byte for byte. The fixture names the data folder and creates it but
 * leaves tracing off; tests switch it on, write, and read Trace.txt from the fake's map.
 */
#include "platform/trace_log.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace brenlow {
namespace {

struct TraceLogTest : ::testing::Test {
    ManualClock clock{makeLocalTime(2024, 12, 14, 9, 5, 3, 7)};
    FakeFileSystem fs;
    // Built from clock and fs, so it has to stay declared after them: members are initialised in
    // that order.
    TraceLog trace{clock, fs};

    void SetUp() override {
        trace.setDataFolder("/data/Brenlow");
        fs.directories.insert("/data/Brenlow");
    }
};

TEST_F(TraceLogTest, NothingIsWrittenWhileOff) {
    trace.WriteTrace("hello");
    EXPECT_TRUE(fs.files.empty());
}

TEST_F(TraceLogTest, StampHasMillisecondsAndLineEnd) {
    trace.setEnabled(true);
    trace.WriteTrace("  Entra en HANDLE_MESSAGE");
    // One space ends the stamp; the other two are the text's own.
    EXPECT_EQ(fs.files["/data/Brenlow/Trace.txt"],
              "14/12/2024 09:05:03.007   Entra en HANDLE_MESSAGE\r\n");
}

TEST_F(TraceLogTest, TextWithOwnLineEndIsWrittenUnchanged) {
    trace.setEnabled(true);
    trace.WriteTrace("x\r\n");
    EXPECT_EQ(fs.files["/data/Brenlow/Trace.txt"], "14/12/2024 09:05:03.007 x\r\n\r\n");
}

TEST_F(TraceLogTest, VanishedFolderIsRecreatedOnce) {
    trace.setEnabled(true);
    fs.directories.clear();
    trace.WriteTrace("a");
    EXPECT_TRUE(fs.directories.count("/data/Brenlow"));
    EXPECT_EQ(fs.files["/data/Brenlow/Trace.txt"], "14/12/2024 09:05:03.007 a\r\n");
}

TEST_F(TraceLogTest, FailedOpenLosesOnlyThatLine) {
    trace.setEnabled(true);
    // Fails one append: that line is dropped without a retry, and tracing stays on for the next.
    fs.failAppends = 1;
    trace.WriteTrace("lost");
    trace.WriteTrace("kept");
    EXPECT_EQ(fs.files["/data/Brenlow/Trace.txt"], "14/12/2024 09:05:03.007 kept\r\n");
}

TEST_F(TraceLogTest, WritesOnlyWhileSwitchedOn) {
    trace.WriteTrace("off");
    trace.write("off ", std::string("and joined"));
    trace.setEnabled(true);
    trace.write("on ", std::string("and joined"));
    trace.setEnabled(false);
    trace.WriteTrace("off again");
    EXPECT_EQ(fs.files["/data/Brenlow/Trace.txt"], "14/12/2024 09:05:03.007 on and joined\r\n");
}

TEST_F(TraceLogTest, PastItsSizeTheFileIsSetAsideAndBegunAgain) {
    trace.setEnabled(true);
    trace.setFirstLine("Brenlow - V 1.0");
    const std::string line = "14/12/2024 09:05:03.007 a\r\n";
    // A line is 27 bytes, so the limit is 54. Two lines reach it exactly and stay; the third makes
    // 81, and the file is moved aside with all three.
    trace.setRotationBytes(2 * line.size());
    fs.files["/data/Brenlow/Trace.old.txt"] = "older\r\n";
    trace.WriteTrace("a");
    trace.WriteTrace("a");
    EXPECT_EQ(fs.files["/data/Brenlow/Trace.old.txt"], "older\r\n");
    trace.WriteTrace("a");
    EXPECT_EQ(fs.files["/data/Brenlow/Trace.old.txt"], line + line + line);
    EXPECT_EQ(fs.files["/data/Brenlow/Trace.txt"], "14/12/2024 09:05:03.007 Brenlow - V 1.0\r\n");

    // When the old file cannot be replaced, tracing goes on in the one file.
    fs.files.erase("/data/Brenlow/Trace.old.txt");
    // A folder under the old file's name blocks the replacement, and the 1-byte limit makes the
    // next write try it.
    fs.directories.insert("/data/Brenlow/Trace.old.txt");
    trace.setRotationBytes(1);
    trace.WriteTrace("b");
    EXPECT_EQ(fs.files["/data/Brenlow/Trace.txt"],
              "14/12/2024 09:05:03.007 Brenlow - V 1.0\r\n14/12/2024 09:05:03.007 b\r\n");
}

TEST_F(TraceLogTest, ProductSetsTheFileAsideAtOneGibibyte) {
    EXPECT_EQ(kTraceRotationBytes, 1024u * 1024u * 1024u);
}

}  // namespace
}  // namespace brenlow
