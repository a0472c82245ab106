// The installed manual page of `brenlow` keeps up with the program: every option its --help
// lists and every config.ini key of the settings table is in it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "settings/settings_table.h"
#include "support/child_program.h"

namespace brenlow {
namespace {

using namespace std::chrono_literals;

const std::string kProgram = BRENLOW_BINARY_DIR "/src/program/brenlow";

std::string manualPage() {
    std::ifstream in(BRENLOW_TEST_DATA_DIR "/../packaging/man/brenlow.1", std::ios::binary);
    std::string page(std::istreambuf_iterator<char>(in), {});
    // As roff writes a minus: "\-\-port" reads "--port".
    for (auto at = page.find("\\-"); at != std::string::npos; at = page.find("\\-", at + 1)) {
        page.erase(at, 1);
    }
    return page;
}

TEST(ManualPage, NamesEveryOptionAndEveryKey) {
    if (!std::filesystem::exists(kProgram)) {
        GTEST_SKIP() << "brenlow was not built";
    }
    const std::string page = manualPage();
    ASSERT_FALSE(page.empty());
    testing::ChildProgram help(kProgram, {"--help"}, {"LC_ALL=C"});
    ASSERT_EQ(help.waitForExit(20s), 0);
    int options = 0;
    for (const std::string& line : help.outputLines()) {
        if (!line.starts_with("  --")) {
            continue;
        }
        const std::string option = line.substr(2, line.find(' ', 2) - 2);
        ++options;
        EXPECT_NE(page.find(option), std::string::npos) << option << " is not in brenlow.1";
    }
    EXPECT_GE(options, 20);
    for (const SettingRow* row : kSettingsTable) {
        std::string named = " ";
        named += row->name;
        EXPECT_NE(page.find(named), std::string::npos) << row->name << " is not in brenlow.1";
    }
}

}  // namespace
}  // namespace brenlow
