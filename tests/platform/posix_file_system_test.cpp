/*
 * Runs the POSIX file system, and the settings store and trace log on top of it, against a real
 * temporary folder. For faults, kFaultyCalls sits between PosixFileSystem and the system calls:
 * step() numbers the counted calls and makes the one at gFaultAt fail or end the process. Tests
 * learn how many calls a replacement makes, then repeat it with the fault at each number, setting
 * gCalls back to 0 before each run. Checks that may end or hang the process run in a forked child,
 * whose exit status tells the result.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/trace_log.h"
#include "settings/settings_store.h"
#include "support/fakes.h"

namespace brenlow {
namespace {

// System calls that count themselves and, at the chosen one, fail or end the process.
enum class Fault { kNone, kFail, kShortWriteThenFull, kKillBefore, kKillAfter };
// Global because the lambdas of kFaultyCalls capture nothing. A forked child changes only its own
// copy.
Fault gFault = Fault::kNone;
int gFaultAt = 0;  // 1-based number of the call that goes wrong
int gCalls = 0;

// A writer killed right there: no clean-up runs.
void killIf(Fault when) {
    // Status 0 tells the parent that the process ended at the planned call; a child that gets past
    // it exits with 1.
    if (gCalls == gFaultAt && gFault == when) {
        ::_exit(0);
    }
}

// Counts before calling, so gCalls is the number of the call in hand. A failing call is not made
// at all: it returns -1 with errno set. A gFaultAt of 0 matches nothing, since gCalls is at least
// 1 here; kNone by itself does not turn off a matching number.
template <class Call>
auto step(Call call) -> decltype(call()) {
    ++gCalls;
    killIf(Fault::kKillBefore);
    if (gCalls == gFaultAt && gFault != Fault::kKillAfter) {
        errno = gFault == Fault::kShortWriteThenFull ? ENOSPC : EIO;
        return -1;
    }
    const auto result = call();
    killIf(Fault::kKillAfter);
    return result;
}

const PosixCalls kFaultyCalls{
    [](const char* path, int flags, unsigned mode) {
        return step([&] { return realPosixCalls().open(path, flags, mode); });
    },
    [](int fd, const void* data, unsigned long size) -> long {
        // Both numbers move on by one, so the next write matches again and is halved too, until a
        // single byte is left and step() refuses it. For a caller that goes on with the rest, 10
        // bytes go out as 5, 2, 1 and 1, and the last one meets ENOSPC.
        if (gFault == Fault::kShortWriteThenFull && gCalls + 1 == gFaultAt && size > 1) {
            // Half goes out; the write of the rest finds the disk full.
            ++gCalls;
            ++gFaultAt;
            return realPosixCalls().write(fd, data, size / 2);
        }
        return step([&] { return realPosixCalls().write(fd, data, size); });
    },
    [](int fd) { return step([&] { return realPosixCalls().fsync(fd); }); },
    [](int fd) {
        // Only the result is made up here; the real close follows whatever step() returns, so
        // repeated runs leak no descriptors.
        const int r = step([&] { return 0; });
        // A failed close still releases the descriptor, as on Linux.
        realPosixCalls().close(fd);
        return r;
    },
    [](const char* from, const char* to) {
        return step([&] { return realPosixCalls().rename(from, to); });
    },
    [](const char* path) { return step([&] { return realPosixCalls().unlink(path); }); },
    // Not counted: they only look at, or repair, what the counted calls did.
    [](int fd, struct ::stat* st) { return realPosixCalls().fstat(fd, st); },
    [](int fd, long long length) { return realPosixCalls().ftruncate(fd, length); },
};

// Gives each test its own folder and a clean fault plan, as the globals outlive a test. The two
// texts have the same length, so a call count taken with one can serve for the other.
struct OnDisk : ::testing::Test {
    std::filesystem::path dir;
    std::string ini;
    const std::string oldText = "[OPTIONS]\r\nUdpPort=4158\r\nMyStationId=STN01\r\n";
    const std::string newText = "[OPTIONS]\r\nUdpPort=4159\r\nMyStationId=STN01\r\n";

    void SetUp() override {
        char dirTemplate[] = "/tmp/brenlow-fs-XXXXXX";
        ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
        dir = dirTemplate;
        ini = (dir / "config.ini").string();
        gFault = Fault::kNone;
        gFaultAt = 0;
        gCalls = 0;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void putOld() {
        PosixFileSystem fs;
        ASSERT_TRUE(fs.replaceFile(ini, oldText));
    }
    std::string onDisk() { return PosixFileSystem().readFile(ini).value_or("<missing>"); }
    static void writeFile(const std::string& path, std::string_view text) {
        ASSERT_EQ(PosixFileSystem().appendToFile(path, text), FileSystem::AppendResult::Ok);
    }
    // Counts everything in the folder, so a temporary left beside config.ini makes it 2.
    std::size_t entries() {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                      std::filesystem::directory_iterator()));
    }
    // The system calls one whole replacement makes.
    int callsOfOneReplace() {
        // The file must exist first, as it does in the runs that use this number.
        putOld();
        PosixFileSystem counting(kFaultyCalls);
        gCalls = 0;
        EXPECT_TRUE(counting.replaceFile(ini, oldText));
        return gCalls;
    }
};

// The new text appears in one step, the rename. With five calls, a kill before the fifth leaves
// the old file and a kill after it the new one. Leftover temporaries are not checked, since a
// killed writer cannot clean up.
TEST_F(OnDisk, WriterKilledAtAnyStepLeavesTheOldOrTheNewFile) {
    const int steps = callsOfOneReplace();
    ASSERT_GE(steps, 5);  // open, write, fsync, close, rename
    for (const Fault when : {Fault::kKillBefore, Fault::kKillAfter}) {
        for (int at = 1; at <= steps; ++at) {
            putOld();
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                gFault = when;
                gFaultAt = at;
                gCalls = 0;
                PosixFileSystem(kFaultyCalls).replaceFile(ini, newText);
                ::_exit(1);
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // Status 1 would mean that the fault was never reached, and the file check below would
            // then prove nothing.
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "call " << at;
            // Only a writer that got through the rename (the last call) leaves the new file.
            const bool renamed = when == Fault::kKillAfter && at == steps;
            EXPECT_EQ(onDisk(), renamed ? newText : oldText)
                << (when == Fault::kKillBefore ? "killed before call " : "killed after call ")
                << at;
        }
    }
}

// Clean-up has to work after the failure: its calls have higher numbers than the failed one, so
// they go through and the temporary can be removed.
TEST_F(OnDisk, FailureAtAnyStepKeepsTheOldFileAndNoTemporary) {
    const int steps = callsOfOneReplace();
    for (const Fault fault : {Fault::kFail, Fault::kShortWriteThenFull}) {
        for (int at = 1; at <= steps; ++at) {
            putOld();
            gFault = fault;
            gFaultAt = at;
            gCalls = 0;
            PosixFileSystem faulty(kFaultyCalls);
            SettingsStore store(faulty, ini);
            EXPECT_FALSE(store.write("UdpPort", "4159")) << "call " << at;
            EXPECT_EQ(onDisk(), oldText) << "call " << at;
            EXPECT_EQ(entries(), 1u) << "a temporary file stayed after call " << at;
            // The store must not keep the refused value: its answer matches the disk.
            EXPECT_EQ(store.read("UdpPort"), "4158");
        }
    }
}

// A rename needs write permission on the folder, not on the file, so refusing a 0444 file takes a
// check of its own. The replacement is a new file, so it has to be given the old one's 0600 mode.
TEST_F(OnDisk, ReadOnlyConfigStaysAsItIsAndPermissionsAreKept) {
    putOld();
    ASSERT_EQ(::chmod(ini.c_str(), 0444), 0);
    PosixFileSystem fs;
    SettingsStore store(fs, ini);
    EXPECT_FALSE(store.write("UdpPort", "4159"));
    EXPECT_EQ(onDisk(), oldText);
    EXPECT_EQ(entries(), 1u);

    // A private file stays private after a write.
    ASSERT_EQ(::chmod(ini.c_str(), 0600), 0);
    EXPECT_TRUE(store.write("UdpPort", "4159"));
    struct stat st {};
    ASSERT_EQ(::stat(ini.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(store.read("UdpPort"), "4159");
}

// One TraceLog lives through all of this, so it must find its file again for later lines. "one"
// went with the folder and "lost" is not kept for a retry, which leaves "two" alone in the new
// file.
TEST_F(OnDisk, TraceGoesOnWhenItsFileOrFolderIsTakenAway) {
    ManualClock clock{makeLocalTime(2024, 12, 14, 12, 0, 0)};
    PosixFileSystem fs;
    TraceLog trace(clock, fs);
    const std::filesystem::path folder = dir / "Brenlow";
    trace.setDataFolder(folder.string());
    trace.setEnabled(true);
    trace.WriteTrace("one");  // the folder is missing: made, then written

    // Trace.txt that cannot be opened for writing (a folder in its place): the line is lost.
    std::filesystem::remove(folder / "Trace.txt");
    std::filesystem::create_directory(folder / "Trace.txt");
    trace.WriteTrace("lost");
    std::filesystem::remove(folder / "Trace.txt");

    // The whole data folder deleted while tracing: the next line makes it again.
    std::filesystem::remove_all(folder);
    trace.WriteTrace("two");
    EXPECT_EQ(fs.readFile(trace.tracePath()), "14/12/2024 12:00:00.000 two\r\n");
}

// The part that went out has to be cut off again, or "three" would follow a torn line. ftruncate
// is not a counted call, so that repair works while the fault is on.
TEST_F(OnDisk, TraceLineIsWrittenWholeOrNotAtAll) {
    ManualClock clock{makeLocalTime(2024, 12, 14, 12, 0, 0)};
    PosixFileSystem faulty(kFaultyCalls);
    TraceLog trace(clock, faulty);
    trace.setDataFolder(dir.string());
    trace.setEnabled(true);
    trace.WriteTrace("one");
    // The disk fills in the middle of the next line: half of it goes out, then no more.
    gFault = Fault::kShortWriteThenFull;
    gFaultAt = 2;  // open, then the write
    gCalls = 0;
    trace.WriteTrace("a line that finds the disk full");
    gFault = Fault::kNone;
    trace.WriteTrace("three");
    EXPECT_EQ(faulty.readFile(trace.tracePath()),
              "14/12/2024 12:00:00.000 one\r\n14/12/2024 12:00:00.000 three\r\n");
}

// The size is judged after a line is written. The limit is 2 * 36 = 72 bytes: two lines just fit,
// and the third makes 108 and moves all three to Trace.old.txt. The new file begins with a first
// line of 41 bytes; "next" adds 30 and makes 71, still within the limit.
TEST_F(OnDisk, TraceIsSetAsideOncePastItsSizeAndBegunAgainWithTheFirstLine) {
    ManualClock clock{makeLocalTime(2024, 12, 14, 12, 0, 0)};
    PosixFileSystem fs;
    TraceLog trace(clock, fs);
    trace.setDataFolder(dir.string());
    trace.setFirstLine("Brenlow - V 1.0");
    trace.setEnabled(true);
    const std::string line = "14/12/2024 12:00:00.000 0123456789\r\n";  // 36 bytes
    trace.setRotationBytes(2 * line.size());
    const std::string older = (dir / "Trace.old.txt").string();
    writeFile(older, "an older trace\r\n");

    trace.WriteTrace("0123456789");
    trace.WriteTrace("0123456789");  // exactly at the size: kept
    EXPECT_EQ(fs.readFile(trace.tracePath()), line + line);
    trace.WriteTrace("0123456789");  // past it: set aside, replacing the older one
    EXPECT_EQ(fs.readFile(older), line + line + line);
    EXPECT_EQ(fs.readFile(trace.tracePath()), "14/12/2024 12:00:00.000 Brenlow - V 1.0\r\n");
    trace.WriteTrace("next");
    EXPECT_EQ(fs.readFile(trace.tracePath()),
              "14/12/2024 12:00:00.000 Brenlow - V 1.0\r\n14/12/2024 12:00:00.000 next\r\n");
}

// Runs `check` in a child process, so that a check that hangs (an open waiting on a FIFO)
// fails the test instead of stopping the suite. "" when it passed.
std::string inChild(const std::function<bool()>& check) {
    // Only the exit status gets back to the parent, so a check reports by its return value.
    // Leaving by _exit keeps the child from running TearDown, which would delete the folder under
    // the parent.
    const pid_t child = ::fork();
    if (child == 0) {
        ::alarm(20);  // a hang guard, far beyond what any of these calls takes
        ::_exit(check() ? 0 : 1);
    }
    int status = 0;
    // The sign is tested first, because waitpid(-1) would wait for any child.
    if (child < 0 || ::waitpid(child, &status, 0) != child) {
        return "could not run";
    }
    if (WIFSIGNALED(status)) {
        return WTERMSIG(status) == SIGALRM ? "hung" : "crashed";
    }
    return WEXITSTATUS(status) == 0 ? "" : "failed";
}

// A plain open of a FIFO can wait for ever for its other end, so the type has to be found out
// without such a wait. The cases share the real folder, although each runs in its own process.
TEST_F(OnDisk, FifoOrDeviceInPlaceOfAFileIsNeitherReadNorWritten) {
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string trace = (dir / "Trace.txt").string();
    ASSERT_EQ(::mkfifo(trace.c_str(), 0644), 0);
    ManualClock clock{makeLocalTime(2024, 12, 14, 12, 0, 0)};
    const struct {
        const char* what;
        std::function<bool()> check;
    } cases[] = {
        {"read a FIFO", [&] { return !PosixFileSystem().readFile(fifo); }},
        {"read a device", [] { return !PosixFileSystem().readFile("/dev/null"); }},
        {"append to a FIFO",
         [&] {
             return PosixFileSystem().appendToFile(fifo, "x\r\n") ==
                    FileSystem::AppendResult::Failed;
         }},
        {"append to a FIFO that has a reader",
         [&] {
             // Opens at once without a writer. With this reader there, an open for writing would
             // succeed, so the refusal must come from the file type.
             const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
             const bool refused =
                 PosixFileSystem().appendToFile(fifo, "x\r\n") == FileSystem::AppendResult::Failed;
             char c;
             return reader >= 0 && refused && ::read(reader, &c, 1) <= 0;
         }},
        {"append to a device",
         [] {
             return PosixFileSystem().appendToFile("/dev/null", "x") ==
                    FileSystem::AppendResult::Failed;
         }},
        {"replace a FIFO",
         [&] {
             // A replacement by rename would have put a regular file in the FIFO's place.
             struct stat st {};
             return !PosixFileSystem().replaceFile(fifo, "x") && ::stat(fifo.c_str(), &st) == 0 &&
                    S_ISFIFO(st.st_mode);
         }},
        {"settings in a FIFO",
         [&] {
             PosixFileSystem fs;
             SettingsStore store(fs, fifo);
             return !store.read("UdpPort") && !store.write("UdpPort", "4159");
         }},
        {"trace into a FIFO",
         [&] {
             PosixFileSystem fs;
             TraceLog log(clock, fs);
             log.setDataFolder(dir.string());
             log.setEnabled(true);
             // There is nothing to compare: the case fails only if the child hangs or crashes.
             log.WriteTrace("lost");
             return true;
         }},
        {"start-up with a FIFO for config.ini and Trace.txt",
         [&] {
             const std::filesystem::path folder = dir / "Brenlow";
             std::filesystem::create_directory(folder);
             ::mkfifo((folder / "config.ini").c_str(), 0644);
             ::mkfifo((folder / "Trace.txt").c_str(), 0644);
             PosixFileSystem fs;
             FakeReceiveSocket winsock1;
             FakeSpotSocket winsock2;
             FakeDialogs dialogs;
             FakeShell shell;
             Form1 form({clock, fs, winsock1, winsock2, dialogs, shell, nullptr, dir.string()});
             form.Form_Load();
             form.CBTrace.setValue(1);  // deletes the FIFO and starts a real file
             return form.TBUdpPort.text() == "4158" &&
                    fs.readFile((folder / "Trace.txt").string()).has_value();
         }},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inChild(c.check), "") << c.what;
    }
}

// createDirectory makes one level only, so a missing parent is a failure. The last reason is the C
// library's text for ENOENT, while the first two are worded by the program.
TEST_F(OnDisk, WhyADataFolderCannotBeMade) {
    PosixFileSystem fs;
    const std::string file = (dir / "file").string();
    writeFile(file, "x");
    EXPECT_FALSE(fs.createDirectory(file));
    EXPECT_EQ(fs.whyNoDirectory(file), "it exists and is not a folder");
    const std::string below = file + "/Brenlow";
    EXPECT_FALSE(fs.createDirectory(below));
    EXPECT_EQ(fs.whyNoDirectory(below), "a part of its path is not a folder");
    const std::string missing = (dir / "no" / "Brenlow").string();
    EXPECT_FALSE(fs.createDirectory(missing));
    EXPECT_EQ(fs.whyNoDirectory(missing), "No such file or directory");
}

}  // namespace
}  // namespace brenlow
