#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"

namespace brenlow {

// The ships' names as the messages that carry them gave them last, for the most recently
// heard ships: past the capacity the one heard longest ago is dropped. Hearing a known name
// again allocates nothing.
class NameCache {
  public:
    static constexpr std::size_t kDefaultCapacity = 100000;
    static constexpr std::size_t kMaxNameLength = 32;

    explicit NameCache(std::size_t capacity = kDefaultCapacity);

    // Notes a name heard now. True when the log should hear of it too: a new ship or name, or
    // the last time it was told lies more than `rewriteAfter` back.
    bool heard(int32_t mmsi, std::string_view name, LocalTime when,
               std::chrono::milliseconds rewriteAfter = std::chrono::hours(1));
    // The known name, or empty; does not count as hearing it.
    std::string_view find(int32_t mmsi) const;
    std::size_t size() const { return index_.size(); }

  private:
    static constexpr uint32_t kNone = UINT32_MAX;
    struct Entry {
        int32_t mmsi = 0;
        uint8_t length = 0;
        std::array<char, kMaxNameLength> name{};
        LocalTime told{};
        uint32_t newer = kNone;
        uint32_t older = kNone;
    };

    void unlink(uint32_t slot);
    void pushNewest(uint32_t slot);

    std::size_t capacity_;
    std::vector<Entry> entries_;
    std::unordered_map<int32_t, uint32_t> index_;
    uint32_t newest_ = kNone;
    uint32_t oldest_ = kNone;
};

}  // namespace brenlow
