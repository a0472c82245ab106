/*
 * Runs small shell scripts through AlertCommand and checks how their arguments, failures, time
 * limit and number are handled. A command runs beside the Qt event loop, so each test starts it
 * with run() and then lets the loop work until running() is back to 0 or a file appears. The
 * messages AlertCommand reports are collected in the fixture, and most tests count them as well as
 * reading them.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "runtime/alert_command.h"
#include "support/process_until.h"

namespace brenlow {
namespace {

namespace fs = std::filesystem;

// A folder of the test's own, with small programs standing in for a station's alert command.
class AlertCommandTest : public ::testing::Test {
  protected:
    fs::path dir;
    // Filled through reporter(), which captures the fixture. The commands are locals of the test
    // body, so they are gone before this is.
    std::vector<std::string> reports;
    AlertCommand::Reporter reporter() {
        return [this](const std::string& m) { reports.push_back(m); };
    }

    void SetUp() override {
        // mkdtemp writes the real name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char templ[] = "/tmp/brenlow-alert-XXXXXX";
        dir = ::mkdtemp(templ);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string script(const std::string& name, const std::string& body) {
        const fs::path path = dir / name;
        // The temporary stream is closed at the end of this statement, so the script is complete
        // before it is made executable and started.
        std::ofstream(path) << "#!/bin/sh\n" << body;
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    std::string read(const std::string& name) {
        std::ifstream in(dir / name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static bool waitUntil(const std::function<bool()>& done) {
        return testing::processUntil(done, 30000);
    }
};

// The second fact holds a quote, a semicolon, a variable and backticks, all of which a shell would
// act on if the facts were ever put into a command line.
const std::vector<std::string> kFacts = {"244123456", "O'NEIL; rm -rf $HOME `x`", "JO22", "412",
                                         "271",       "2026-07-04 09:05:03"};

TEST_F(AlertCommandTest, FactsArriveAsSeparateArgumentsUntouched) {
    const std::string out = (dir / "args").string();
    // Writes to a ".part" file and renames it, so that once `out` exists it is complete. The wait
    // below depends on that.
    AlertCommand command(script("record", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                                              out + ".part && mv " + out + ".part " + out + "\n"),
                         reporter());
    command.run(kFacts);
    ASSERT_TRUE(waitUntil([&] { return command.running() == 0 && fs::exists(out); }));
    EXPECT_EQ(read("args"),
              "244123456\nO'NEIL; rm -rf $HOME `x`\nJO22\n412\n271\n2026-07-04 09:05:03\n");
    EXPECT_TRUE(reports.empty());
}

TEST_F(AlertCommandTest, HangingCommandIsKilledAndTheLoopRuns) {
    AlertCommand command(script("hang", "exec sleep 60\n"), reporter(), 500);
    command.run(kFacts);
    // The loop goes on while it hangs: a timer still fires.
    bool ticked = false;
    QTimer::singleShot(50, [&] { ticked = true; });
    ASSERT_TRUE(waitUntil([&] { return ticked; }));
    // The timer fires after 50 ms and the limit is 500 ms, so the command should still be running
    // here.
    EXPECT_EQ(command.running(), 1);
    ASSERT_TRUE(waitUntil([&] { return command.running() == 0; }));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("stopped after"), std::string::npos) << reports[0];
}

// Gone, or a zombie nobody has reaped yet: it runs no more either way.
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return true;
    }
    // The program name stands in parentheses and may itself contain one, so the last ")" is looked
    // for. The state letter follows it, as in "1234 (sleep) Z".
    const auto close = line.rfind(')');
    return close != std::string::npos && line.compare(close, 3, ") Z") == 0;
}

TEST_F(AlertCommandTest, KillEndsWhatTheCommandStartedToo) {
    const std::string pidFile = (dir / "child").string();
    // The shell starts one sleep in the background, stores its process id and then turns into a
    // second sleep. Killing only the process that was started would leave the background one
    // alive.
    AlertCommand command(script("spawn", "sleep 60 &\necho $! > " + pidFile + ".part && mv " +
                                             pidFile + ".part " + pidFile + "\nexec sleep 60\n"),
                         reporter(), 500);
    command.run(kFacts);
    ASSERT_TRUE(waitUntil([&] { return fs::exists(pidFile); }));
    const pid_t child = std::stoi(read("child"));
    EXPECT_FALSE(ended(child));
    ASSERT_TRUE(waitUntil([&] { return command.running() == 0; }));
    EXPECT_TRUE(waitUntil([&] { return ended(child); })) << "pid " << child << " outlived the kill";
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("stopped after"), std::string::npos) << reports[0];
}

// Three failures in a row give one report. The success in between makes the next failure news
// again, which gives the second.
TEST_F(AlertCommandTest, FailureToldOnceAgainAfterASuccess) {
    const std::string flag = (dir / "ok").string();
    // Fails until the flag file exists.
    AlertCommand command(script("flaky", "test -e " + flag + " || exit 3\n"), reporter());
    command.run(kFacts);
    command.run(kFacts);
    ASSERT_TRUE(waitUntil([&] { return command.running() == 0; }));
    command.run(kFacts);
    ASSERT_TRUE(waitUntil([&] { return command.running() == 0; }));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("ended with status 3"), std::string::npos) << reports[0];
    // Creates the empty flag file, which makes the script succeed until it is removed again.
    std::ofstream(flag) << "";
    command.run(kFacts);
    ASSERT_TRUE(waitUntil([&] { return command.running() == 0; }));
    fs::remove(flag);
    command.run(kFacts);
    ASSERT_TRUE(waitUntil([&] { return command.running() == 0; }));
    EXPECT_EQ(reports.size(), 2u);
}

TEST_F(AlertCommandTest, MissingProgramAndTooManyRunning) {
    // A program that cannot be started must also bring running() back to 0, or its place would
    // stay taken.
    AlertCommand missing((dir / "nowhere").string(), reporter());
    missing.run(kFacts);
    ASSERT_TRUE(waitUntil([&] { return missing.running() == 0; }));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("cannot be started"), std::string::npos) << reports[0];

    reports.clear();
    AlertCommand slow(script("slow", "exec sleep 60\n"), reporter(), 1000);
    // One more than the limit, with the event loop not running in between: the last is dropped,
    // counted and reported, and does not wait for a free place.
    for (int i = 0; i < AlertCommand::kMaxRunning + 1; ++i) {
        slow.run(kFacts);
    }
    EXPECT_EQ(slow.running(), AlertCommand::kMaxRunning);
    EXPECT_EQ(slow.dropped(), 1u);
    // Checked before the loop runs again, since commands stopped at their time limit can add
    // reports of their own.
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("dropped"), std::string::npos) << reports[0];
    ASSERT_TRUE(waitUntil([&] { return slow.running() == 0; }));
}

}  // namespace
}  // namespace brenlow
