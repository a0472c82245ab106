/*
 * Counts datagrams in a ring of 60 one-second buckets, each tagged with the second it belongs to,
 * so stale buckets need no clearing as time passes.
 */
#include "app/datagram_activity.h"

namespace brenlow {
namespace {

int64_t secondOf(LocalTime t) {
    return std::chrono::floor<std::chrono::seconds>(t).time_since_epoch().count();
}

}  // namespace

void DatagramActivity::note(LocalTime t) {
    const int64_t second = secondOf(t);
    // The second modulo keeps the index in 0 to 59 for negative seconds too: -1 gives 59.
    Bucket& b = buckets_[std::size_t(((second % kSeconds) + kSeconds) % kSeconds)];
    // Seconds 65 and 125 share slot 5; the tag shows that the old count must be dropped.
    if (b.second != second) {
        b = Bucket{second, 0};
    }
    ++b.count;
    last_ = t;
}

int64_t DatagramActivity::lastMinute(LocalTime now) const {
    const int64_t second = secondOf(now);
    int64_t total = 0;
    for (const Bucket& b : buckets_) {
        // At second 125 this accepts 66 to 125. Unused buckets hold INT64_MIN and fall outside.
        if (b.second > second - kSeconds && b.second <= second) {
            total += b.count;
        }
    }
    return total;
}

}  // namespace brenlow
