#include "outputs/json_keys.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace brenlow {
namespace {

bool snakeCase(std::string_view name) {
    if (name.empty() || name.front() == '_' || name.back() == '_') {
        return false;
    }
    for (const char c : name) {
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) {
            return false;
        }
    }
    return true;
}

// One spelling a name: each once, in one casing; an older name only stands for one in the table,
// and is never one of its own.
TEST(JsonKeysTest, EveryNameOnceInSnakeCaseAndEachAliasForOne) {
    std::set<std::string_view> seen;
    for (const std::string_view name : key::kAll) {
        const bool channel = name == key::kChannelA || name == key::kChannelB;
        EXPECT_TRUE(snakeCase(name) || channel) << name;
        EXPECT_TRUE(seen.insert(name).second) << name << " twice";
    }
    std::set<std::string_view> old;
    for (const key::Alias& alias : key::kAliases) {
        EXPECT_TRUE(seen.count(alias.now) == 1) << alias.old << " stands for no name";
        EXPECT_TRUE(seen.count(alias.old) == 0) << alias.old << " is a name of its own";
        EXPECT_TRUE(old.insert(alias.old).second) << alias.old << " twice";
    }
}

}  // namespace
}  // namespace brenlow
