#include "platform/app_data.h"

#include <gtest/gtest.h>

namespace brenlow {
namespace {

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

}  // namespace
}  // namespace brenlow
