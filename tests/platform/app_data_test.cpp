/*
 * Checks how the base folder for the program's data is chosen from environment values and the
 * account's home, and that it is created when missing.
 */
#include "platform/app_data.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace brenlow {
namespace {

// An absolute XDG path wins, then HOME, then the account's home, both with .config added, and last
// the current folder. A trailing slash is dropped first, so "/home/op/" gives "/home/op/.config"
// with a single slash.
TEST(AppDataBase, FollowsTheXdgRulesWithAFallback) {
    const struct {
        const char* name;
        const char* xdg;
        const char* home;
        const char* account;
        const char* base;
    } cases[] = {
        {"xdg set", "/cfg", "/home/op", "/home/acc", "/cfg"},
        {"xdg trailing slash", "/cfg/", "/home/op", nullptr, "/cfg"},
        {"xdg relative ignored", "cfg", "/home/op", nullptr, "/home/op/.config"},
        {"xdg empty ignored", "", "/home/op/", nullptr, "/home/op/.config"},
        {"home unset", nullptr, nullptr, "/home/acc", "/home/acc/.config"},
        {"home is root", nullptr, "/", nullptr, "/.config"},
        {"nothing known", nullptr, "", nullptr, "."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(appDataBaseFrom(c.xdg, c.home, c.account), c.base) << c.name;
    }
}

TEST(AppDataBase, IsCreatedWhenMissing) {
    char dirTemplate[] = "/tmp/brenlow-appdata-XXXXXX";
    ASSERT_NE(::mkdtemp(dirTemplate), nullptr);
    // Two levels are missing, so the parent must be made too. The new folder is open to its owner
    // only.
    const std::string nested = std::string(dirTemplate) + "/a/b";
    ::setenv("XDG_CONFIG_HOME", (nested + "/").c_str(), 1);
    EXPECT_EQ(appDataBase(), nested);
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    struct stat st {};
    ASSERT_EQ(::stat(nested.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dirTemplate);
}

}  // namespace
}  // namespace brenlow
