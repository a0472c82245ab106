#include "runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenlow {
namespace {

std::string refusal(std::vector<std::string_view> args) {
    std::string error;
    const auto line = parseCommandLine(args, error);
    return line ? std::string() : error;
}

// Every option that changes what a headless run does is refused beside the window: the window
// would start and quietly do something else (send the spots --no-spots asked it not to send).
TEST(CommandLineTest, HeadlessOptionsAreRefusedWithoutHeadless) {
    const struct {
        std::vector<std::string_view> args;
        const char* said;
    } cases[] = {
        {{"--no-spots"}, "--no-spots goes with --headless"},
        {{"--json"}, "--json goes with --headless"},
        {{"--events", "DX"}, "--events goes with --headless"},
        {{"--callsign", "N0CALL"}, "--callsign goes with --headless"},
        {{"--forward", "127.0.0.1:10110"}, "--forward goes with --headless"},
        {{"--config-dir", "/tmp"}, "--config-dir goes with --headless"},
        // The first such option is named, wherever --headless is missing.
        {{"--no-spots", "--json"}, "--no-spots goes with --headless"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(refusal(c.args), c.said) << c.args.front();
        std::vector<std::string_view> headless = c.args;
        headless.insert(headless.begin(), "--headless");
        EXPECT_EQ(refusal(headless), "") << c.args.front();
    }
    // Only --headless itself may stand alone; the toolkit's own options are left to it.
    for (const ProgramOption& option : programOptions()) {
        EXPECT_EQ(option.headlessOnly, option.name != "--headless") << option.name;
    }
    EXPECT_EQ(refusal({"-platform", "offscreen"}), "");
}

TEST(CommandLineTest, NoSpotsIsTakenForThisRunOnly) {
    std::string error;
    const auto line = parseCommandLine({"--headless", "--no-spots"}, error);
    ASSERT_TRUE(line) << error;
    EXPECT_TRUE(line->noSpots);
    EXPECT_TRUE(line->settings.empty());
    EXPECT_EQ(refusal({"--headless", "--no-spots=yes"}), "--no-spots takes no value");
}

}  // namespace
}  // namespace brenlow
