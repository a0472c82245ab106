/*
 * Remembers the last name of a limited number of ships and decides when a name is due to be told
 * again. index_ leads from an MMSI to a slot in entries_, and the slots form a list from newest_
 * to oldest_. Each heard() moves its ship to the newest end, while find() leaves the order alone.
 */
#include "station_log/name_cache.h"

#include <algorithm>
#include <cstring>

namespace brenlow {

// At least one entry, so that a full cache has an oldest slot to reuse.
NameCache::NameCache(std::size_t capacity) : capacity_(std::max<std::size_t>(capacity, 1)) {}

void NameCache::unlink(uint32_t slot) {
    Entry& e = entries_[slot];
    (e.newer != kNone ? entries_[e.newer].older : newest_) = e.older;
    (e.older != kNone ? entries_[e.older].newer : oldest_) = e.newer;
    e.newer = e.older = kNone;
}

void NameCache::pushNewest(uint32_t slot) {
    Entry& e = entries_[slot];
    e.older = newest_;
    e.newer = kNone;
    if (newest_ != kNone) {
        entries_[newest_].newer = slot;
    }
    newest_ = slot;
    if (oldest_ == kNone) {
        oldest_ = slot;
    }
}

bool NameCache::heard(int32_t mmsi, std::string_view name, LocalTime when,
                      std::chrono::milliseconds rewriteAfter) {
    // Cutting comes before comparing; otherwise an overlong name would differ from its stored form
    // every time.
    name = name.substr(0, kMaxNameLength);
    uint32_t slot;
    bool tell = false;
    if (const auto found = index_.find(mmsi); found != index_.end()) {
        slot = found->second;
        unlink(slot);
        const Entry& e = entries_[slot];
        // The last test covers a clock set back, which would otherwise silence the ship until time
        // caught up.
        tell = std::string_view(e.name.data(), e.length) != name || when - e.told >= rewriteAfter ||
               when < e.told;
    } else {
        if (index_.size() >= capacity_) {
            slot = oldest_;
            unlink(slot);
            index_.erase(entries_[slot].mmsi);
        } else {
            slot = static_cast<uint32_t>(entries_.size());
            entries_.emplace_back();
        }
        index_.emplace(mmsi, slot);
        tell = true;
    }
    Entry& e = entries_[slot];
    e.mmsi = mmsi;
    e.length = static_cast<uint8_t>(name.size());
    std::memcpy(e.name.data(), name.data(), name.size());
    if (tell) {
        // Only a telling restarts the interval, so a ship heard constantly still comes due.
        e.told = when;
    }
    pushNewest(slot);
    return tell;
}

std::string_view NameCache::find(int32_t mmsi) const {
    const auto found = index_.find(mmsi);
    if (found == index_.end()) {
        return {};
    }
    const Entry& e = entries_[found->second];
    // The view points into the entry, which a later heard() may overwrite.
    return {e.name.data(), e.length};
}

}  // namespace brenlow
