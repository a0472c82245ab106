/*
 * Checks that a line-oriented stream buffer of fixed capacity holds only whole lines, replaces
 * what does not fit with a count, and stops for good once a write fails. Text goes in through a
 * std::ostream, and writeOut() hands the waiting bytes to a writer callback that returns a byte
 * count or a negated errno. The fixture's writer is scripted through budget and error, so a test
 * decides how much leaves the buffer and compares the collected bytes with what it expects.
 */
#include "runtime/bounded_output.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ostream>
#include <string>

namespace brenlow {
namespace {

using State = BoundedOutput::State;

// A reader that takes `budget` bytes and then waits, or fails with `error`.
struct BoundedOutputTest : ::testing::Test {
    static constexpr std::size_t kCapacity = 80;

    std::string taken;
    // Zero until read() grants some, so events written before the first read stay in the buffer.
    std::size_t budget = 0;
    int error = 0;
    int writes = 0;
    int pendingCalls = 0;
    BoundedOutput buffer{[this](std::string_view bytes) -> long {
                             ++writes;
                             if (error != 0) {
                                 return -error;
                             }
                             // A budget of 5 against 8 waiting bytes gives a short write of 5;
                             // with the budget then at 0, a further call answers -EAGAIN.
                             const std::size_t n = std::min(budget, bytes.size());
                             if (n == 0) {
                                 return -EAGAIN;
                             }
                             taken.append(bytes.substr(0, n));
                             budget -= n;
                             return static_cast<long>(n);
                         },
                         kCapacity};
    // Has to stay declared after buffer: members are built in order, and the stream needs a
    // constructed buffer to attach to.
    std::ostream out{&buffer};

    BoundedOutputTest() {
        buffer.onPending = [this] { ++pendingCalls; };
    }
    // An event line as the event log writes it: in pieces.
    void event(const std::string& text) {
        out << "RAW" << '\t';
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.put('\n');
    }
    // 21 bytes a line: three fit in the buffer.
    static std::string numbered(int i) { return "event" + std::to_string(i) + ".........."; }
    State read(std::size_t bytes) {
        // Adds to what is left over instead of replacing it: after read(100) has moved 3 bytes, 97
        // remain for the next call.
        budget += bytes;
        return buffer.writeOut();
    }
};

TEST_F(BoundedOutputTest, LinesWaitForTheReaderAndGoOutWhole) {
    event("one");
    out << "RAW\tpart";  // not a line yet
    EXPECT_EQ(pendingCalls, 1);
    // Only "RAW\tone\n" counts, 4 + 3 + 1 bytes; the unfinished second line is left out.
    EXPECT_EQ(buffer.waitingBytes(), 8u);
    EXPECT_EQ(read(5), State::kWaiting);
    EXPECT_EQ(taken, "RAW\to");
    EXPECT_EQ(read(100), State::kDrained);
    EXPECT_EQ(taken, "RAW\tone\n");
    out << "ial\n";
    EXPECT_EQ(pendingCalls, 2);  // again once there was nothing left to write
    EXPECT_EQ(read(100), State::kDrained);
    EXPECT_EQ(taken, "RAW\tone\nRAW\tpartial\n");
}

TEST_F(BoundedOutputTest, FullBufferDropsWholeEventsAndCountsThem) {
    for (int i = 0; i < 6; ++i) {
        event(numbered(i));
    }
    // Three lines of 21 bytes make 63; a fourth would need 84 of the 80.
    EXPECT_EQ(buffer.waitingBytes(), 63u);
    EXPECT_EQ(buffer.droppedLines(), 3u);

    // Dropping goes on until the reader has taken half the buffer.
    EXPECT_EQ(read(21), State::kWaiting);
    // 63 - 21 leaves 42 bytes waiting, still above half of 80, so this event is dropped although
    // 63 bytes would fit.
    event(numbered(6));
    EXPECT_EQ(buffer.droppedLines(), 4u);
    EXPECT_EQ(read(21), State::kWaiting);
    // Now 21 bytes wait, below 40, so the event is accepted. The 29-byte DROPPED line goes in
    // ahead of it, keeping the gap at its true place: 21 + 29 + 21 = 71.
    event(numbered(7));
    EXPECT_EQ(read(100), State::kDrained);
    EXPECT_EQ(taken,
              "RAW\tevent0..........\nRAW\tevent1..........\nRAW\tevent2..........\n"
              "DROPPED\t4 events not printed\n"
              "RAW\tevent7..........\n");
    EXPECT_EQ(buffer.droppedLines(), 0u);
}

TEST_F(BoundedOutputTest, DroppedLineComesOnceTheReaderIsBackEvenWithoutNewEvents) {
    for (int i = 0; i < 5; ++i) {
        event(numbered(i));
    }
    // The budget covers both the 63 waiting bytes and the 29 of the DROPPED line, which this same
    // call adds.
    EXPECT_EQ(read(100), State::kDrained);
    EXPECT_EQ(taken,
              "RAW\tevent0..........\nRAW\tevent1..........\nRAW\tevent2..........\n"
              "DROPPED\t2 events not printed\n");
}

TEST_F(BoundedOutputTest, LineThatFillsTheBufferGoesOutALargerOneIsDropped) {
    const std::string fills(kCapacity - 5, 'x');  // with "RAW\t" and the line end
    const struct {
        std::string text;
        std::string out;
    } cases[] = {
        {fills, "RAW\t" + fills + "\n"},
        {fills + "x", "DROPPED\t1 events not printed\n"},
        {std::string(kCapacity, 'x'), "DROPPED\t1 events not printed\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        // The cases share one fixture, so earlier output has to go; each count of 1 also shows
        // that the number restarts once announced.
        taken.clear();
        event(c.text);
        EXPECT_EQ(read(100), State::kDrained);
        event("small");
        EXPECT_EQ(read(100), State::kDrained);
        EXPECT_EQ(taken, c.out + "RAW\tsmall\n");
    }
}

TEST_F(BoundedOutputTest, DroppedLinePutInBeforeAnotherDropIsAnnounced) {
    event(std::string(kCapacity, 'x'));
    event(std::string(kCapacity, 'y'));  // puts the DROPPED line in, and is dropped itself
    EXPECT_EQ(pendingCalls, 1);
    EXPECT_EQ(read(100), State::kDrained);
    // Two lines of 1, not one line of 2: the first count was already in the buffer when the second
    // event was dropped.
    EXPECT_EQ(taken, "DROPPED\t1 events not printed\nDROPPED\t1 events not printed\n");
}

TEST_F(BoundedOutputTest, OwnerWritesTheDroppedLine) {
    // The callback's text replaces the whole line, so it brings its own line end.
    buffer.droppedLine = [](uint64_t n) { return "{\"dropped\":" + std::to_string(n) + "}\n"; };
    event(std::string(kCapacity, 'x'));
    event("small");
    EXPECT_EQ(read(100), State::kDrained);
    EXPECT_EQ(taken, "{\"dropped\":1}\nRAW\tsmall\n");
}

TEST_F(BoundedOutputTest, AfterAFailedWriteEverythingIsDiscarded) {
    event("one");
    error = EPIPE;
    EXPECT_EQ(buffer.writeOut(), State::kFailed);
    EXPECT_TRUE(buffer.failed());
    EXPECT_EQ(buffer.errorNumber(), EPIPE);
    const int writesSoFar = writes;
    for (int i = 0; i < 100; ++i) {
        event("more");
    }
    EXPECT_EQ(buffer.waitingBytes(), 0u);
    EXPECT_EQ(buffer.droppedLines(), 0u);  // not dropped for a full buffer: nobody reads
    EXPECT_EQ(buffer.writeOut(), State::kFailed);
    // The writer is not called again after the failure, even by another writeOut().
    EXPECT_EQ(writes, writesSoFar);
    EXPECT_EQ(taken, "");
}

TEST(BoundedOutput, InterruptedWriteIsTriedAgain) {
    int calls = 0;
    BoundedOutput retrying(
        [&](std::string_view bytes) -> long {
            // Only the first call is interrupted, which the fixture's lasting error cannot
            // express; a single writeOut() has to make both calls.
            return ++calls == 1 ? -EINTR : static_cast<long>(bytes.size());
        },
        100);
    std::ostream o(&retrying);
    o << "RAW\tone\n";
    EXPECT_EQ(retrying.writeOut(), State::kDrained);
    EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace brenlow
