// What each program does when the version or help text cannot be written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_tool.h"

namespace brenlow {
namespace {

// Each program found is run with /dev/full as standard output, where writes fail for lack of
// space, so the lost text must show as status 2 and a message on standard error. Messages are
// compared whole: a changed word or an extra line fails the case.
TEST(StdoutFailure, VersionAndHelpToAFullDiskExitWithStatus2AndTheReason) {
    const std::string bin = BRENLOW_BINARY_DIR "/src/";
    struct Case {
        std::string program;
        std::vector<std::string> args;
        std::string message;
    } cases[] = {
        {bin + "program/brenlow",
         {"--version"},
         "brenlow: cannot write standard output: No space left on device\n"},
        {bin + "program/brenlow",
         {"--help"},
         "brenlow: cannot write standard output: No space left on device\n"},
        {bin + "cli/brenlow-replay",
         {"--version"},
         "brenlow-replay: cannot write standard output\n"},
        {bin + "cli/brenlow-decode",
         {"--version"},
         "brenlow-decode: cannot write standard output: No space left on device\n"},
        {bin + "cli/brenlow-decode",
         {"--help"},
         "brenlow-decode: cannot write standard output: No space left on device\n"},
        {bin + "cli/brenlow-decode",
         {},
         "brenlow-decode: cannot write standard output: No space left on device\n"},
    };
    for (const Case& c : cases) {
        if (!std::filesystem::exists(c.program)) {
            continue;  // the window program needs Qt
        }
        // The argument joins the label only when there is one, as args[0] of an empty list is
        // undefined; one brenlow-decode case has none.
        const std::string what = c.program + (c.args.empty() ? "" : " " + c.args[0]);
        const ToolRun run = runTool(
            c.program, c.args, "!AIVDM,1,1,,A,13HNvh@P1V0o1O0G;QD3Q?vt0000,0*6C\n", "/dev/full");
        // runTool gives -1 after a crash and 127 when the program could not be started, so neither
        // can pass for the expected 2.
        EXPECT_EQ(run.exitStatus, 2) << what;
        EXPECT_EQ(run.err, c.message) << what;
    }
}

}  // namespace
}  // namespace brenlow
