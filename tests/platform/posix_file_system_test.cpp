#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "app/settings_store.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/trace_log.h"

namespace brenlow {
namespace {

// System calls that count themselves and, at the chosen one, fail or end the process.
enum class Fault { kNone, kFail, kShortWriteThenFull, kKillBefore, kKillAfter };
Fault gFault = Fault::kNone;
int gFaultAt = 0;  // 1-based number of the call that goes wrong
int gCalls = 0;

// A writer killed right there: no clean-up runs.
void killIf(Fault when) {
    if (gCalls == gFaultAt && gFault == when) {
        ::_exit(0);
    }
}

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
        const int r = step([&] { return 0; });
        // A failed close still releases the descriptor, as on Linux.
        realPosixCalls().close(fd);
        return r;
    },
    [](const char* from, const char* to) {
        return step([&] { return realPosixCalls().rename(from, to); });
    },
    [](const char* path) { return step([&] { return realPosixCalls().unlink(path); }); },
};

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
    std::size_t entries() {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir),
                                                      std::filesystem::directory_iterator()));
    }
    // The system calls one whole replacement makes.
    int callsOfOneReplace() {
        putOld();
        PosixFileSystem counting(kFaultyCalls);
        gCalls = 0;
        EXPECT_TRUE(counting.replaceFile(ini, oldText));
        return gCalls;
    }
};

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
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "call " << at;
            // Only a writer that got through the rename (the last call) leaves the new file.
            const bool renamed = when == Fault::kKillAfter && at == steps;
            EXPECT_EQ(onDisk(), renamed ? newText : oldText)
                << (when == Fault::kKillBefore ? "killed before call " : "killed after call ")
                << at;
        }
    }
}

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
            EXPECT_EQ(store.read("UdpPort"), "4158");
        }
    }
}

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

}  // namespace
}  // namespace brenlow
