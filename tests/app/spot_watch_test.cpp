// The spots' watch: a failure is told once per outage, with the host and the reason, and once
// more when spots go out again; spots held back on purpose are neither.

#include "app/spot_watch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenlow {
namespace {

// Feeds ready-made spot outcomes to a SpotWatch one at a time and checks what comes back: the
// texts told through its callback, its state and counts, and its status line. Each watch is built
// inside its own case or test, so no outage carries over to the next. The helper marks an outcome
// as counted and handed to the socket, so the cases vary only whether it was sent and the error
// text.
SpotOutcome outcome(bool sent, std::string error = {}) {
    SpotOutcome o;
    o.counted = true;
    o.handedToSocket = true;
    o.sent = sent;
    o.datagram = "AIS|STN01|JM19HN|162025|227006760|JN23LG|0|1.0|";
    o.error = std::move(error);
    return o;
}

TEST(SpotWatchTest, FailuresAreToldOncePerOutage) {
    struct Case {
        const char* name;
        std::string host;
        std::vector<SpotOutcome> spots;
        std::vector<std::string> told;
        bool failingAtEnd;
        int64_t failed;
    };
    // The tail that failure texts share; the cases below spell out only the host and the reason.
    const std::string kRetold =
        "; it is counted as the window counts it, logged as not sent, and this is said again "
        "when spots go out";
    // In the outage of three only the first reason is told; the later "other" raises the failed
    // count to 3 but adds no text. Success in between starts a new outage: two failures, two sent
    // and one more failure give three texts, and failed ends at 3 because going out again does not
    // reset it.
    const std::vector<Case> cases = {
        {"all sent", "127.0.0.1", {outcome(true), outcome(true)}, {}, false, 0},
        {"one outage of three",
         "nowhere.invalid",
         {outcome(false, "Host nowhere.invalid not found"),
          outcome(false, "Host nowhere.invalid not found"), outcome(false, "other")},
         {"a spot could not be sent to nowhere.invalid:7350: Host nowhere.invalid not found" +
          kRetold},
         true,
         3},
        {"outage, back, outage again",
         "::1",
         {outcome(false, "Permission denied"), outcome(false, "Permission denied"), outcome(true),
          outcome(true), outcome(false, "Network is unreachable")},
         {"a spot could not be sent to [::1]:7350: Permission denied" + kRetold,
          "spots go out to [::1]:7350 again (2 not sent)",
          "a spot could not be sent to [::1]:7350: Network is unreachable" + kRetold},
         true,
         3},
        {"the built-in host",
         "",
         {outcome(false, "x"), outcome(true)},
         {"a spot could not be sent to spots.quorvel.example:7350: x" + kRetold,
          "spots go out to spots.quorvel.example:7350 again (1 not sent)"},
         false,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> told;
        // Both callbacks capture by reference, so told must be declared before the watch and
        // outlive it.
        SpotWatch watch([&c] { return c.host; },
                        [&told](const std::string& text) { told.push_back(text); });
        for (const SpotOutcome& spot : c.spots) {
            watch.spot(spot);
        }
        EXPECT_EQ(told, c.told);
        EXPECT_EQ(watch.state().failing, c.failingAtEnd);
        EXPECT_EQ(watch.state().failed, c.failed);
        EXPECT_EQ(watch.counts().spotsFailed, c.failed);
        // No spot is held back in these cases, so whatever did not fail was sent: five spots with
        // three failed leave two.
        EXPECT_EQ(watch.counts().spotsSent, static_cast<int64_t>(c.spots.size()) - c.failed);
    }
}

TEST(SpotWatchTest, SpotsHeldBackAreNotFailures) {
    std::vector<std::string> told;
    SpotWatch watch([] { return std::string("127.0.0.1"); },
                    [&told](const std::string& text) { told.push_back(text); });
    watch.setSpotsOff(true);
    // Taken alone this outcome looks like a failure, not sent and with a reason; with spots off it
    // must count as held.
    watch.spot(outcome(false, "spots are off (--no-spots)"));
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(watch.counts().spotsHeld, 1);
    EXPECT_EQ(watch.counts().spotsFailed, 0);
    EXPECT_TRUE(watch.state().off);
    EXPECT_FALSE(watch.state().failing);
    EXPECT_EQ(watch.statusText(), "Spots off (--no-spots)");
}

TEST(SpotWatchTest, StatusTextNamesHostAndReason) {
    SpotWatch watch([] { return std::string("spots.example.org"); }, [](const std::string&) {});
    EXPECT_EQ(watch.statusText(), "Spots to spots.example.org:7350");
    watch.spot(outcome(false, "Host spots.example.org not found"));
    EXPECT_EQ(watch.statusText(),
              "Spots to spots.example.org:7350 FAILING: Host spots.example.org not found (1 not "
              "sent)");
    // One success removes FAILING and the reason from the status, but the count of spots not sent
    // stays.
    watch.spot(outcome(true));
    EXPECT_EQ(watch.statusText(), "Spots to spots.example.org:7350 (1 not sent)");
}

}  // namespace
}  // namespace brenlow
