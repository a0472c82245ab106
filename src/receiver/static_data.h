#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "ais/payload_bits.h"
#include "ais/sentence.h"
#include "platform/clock.h"

namespace brenlow {

// Reads ships' names out of everything received, beside the road and without touching it: a
// datagram or stream line may hold several sentences, and the two parts of a type 5 message
// often come in one datagram, which the road refuses. Names come from types 5, 19, 21 and
// part A of 24, as the road's decoder gives them: "@" fillers blank, trailing blanks gone.
class StaticDataReader {
  public:
    using NameHandler = std::function<void(int32_t mmsi, std::string_view name)>;
    // Parts of one message further apart than this are not joined.
    static constexpr std::chrono::seconds kPartsWithin{10};

    explicit StaticDataReader(NameHandler heard) : heard_(std::move(heard)) {}

    // Every line of `text` ("!..VDM" or "!..VDO" sentences, a tag block before one allowed),
    // received at `now`. Anything else, and any sentence with a bad checksum, is passed over.
    void read(std::string_view text, LocalTime now);

    // The name a whole payload carries for its ship, or nothing: false when the message is
    // not one that names its ship, is too short to hold the name, or holds a character
    // outside the armour alphabet.
    static bool nameOf(std::string_view payload, int32_t& mmsi, std::string& name);

  private:
    // A message waiting for its next part, by sequence id and channel. Ids are one digit, so
    // a handful of slots holds all a sender can have open; past that the oldest goes.
    struct Pending {
        bool open = false;
        char id = 0;
        char channel = 0;
        int count = 0;
        int next = 0;
        LocalTime last{};
        std::string payload;
    };
    static constexpr std::size_t kSlots = 32;
    static constexpr std::size_t kMaxPayload = 1024;

    NameHandler heard_;
    std::array<Pending, kSlots> pending_{};
    AisSentence sentence_;  // the line being read, kept to spare its making on every read
    PayloadBits bits_;      // of the message being read
    std::string name_;      // reused for each name

    void sentence(const AisSentence& s, LocalTime now);
    void whole(std::string_view payload);
    Pending* find(char id, char channel);
    Pending& freeSlot();
};

}  // namespace brenlow
