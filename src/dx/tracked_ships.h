#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/clock.h"
#include "platform/trace_writer.h"

namespace brenlow {

// Every ship heard as a DX, with the reference (time and locator) its next reception is
// judged against. Three parallel columns; entries are only ever appended, and a cleared entry
// keeps its place with MMSI 0. Lives as long as the program.
class TrackedShips {
  public:
    TrackedShips(const Clock& clock, TraceWriter& trace) : clock_(clock), trace_(trace) {}

    std::vector<int32_t> trackedMmsi;
    std::vector<LocalTime> lastSpotTime;
    std::vector<std::string> lastSpotLocator;

    int32_t size() const { return static_cast<int32_t>(trackedMmsi.size()); }

    // The first entry holding the MMSI, lowest index first; -1 when none does. MMSI 0 finds
    // the first cleared entry.
    int32_t FIND_MMSI(int32_t mmsi) const;

    // Appends an entry whose reference lies 15 minutes in the past, so its next reception in
    // a later minute is already past the quiet time. Returns the new index, or -1 when the
    // table could not grow (the ship is then simply registered again next time).
    int32_t registerShip(int32_t mmsi, std::string_view shipLocator);
    void setReference(int32_t index, std::string_view shipLocator, LocalTime time);
    void clear(int32_t index, int32_t mmsi);

    // How far back a new or re-armed entry's reference is put.
    static constexpr std::chrono::minutes kRegistrationOffset{15};

  private:
    const Clock& clock_;
    TraceWriter& trace_;
    // Lookups run up to three times per accepted message over a table that only grows, so
    // they go through an index that gives the same answer as the scan from index 0: a
    // non-zero MMSI has at most one entry, and MMSI 0 wants the lowest zero entry.
    std::unordered_map<int32_t, int32_t> indexOf_;
    int32_t firstZero_ = -1;

    void noteZero(int32_t index);
};

}  // namespace brenlow
