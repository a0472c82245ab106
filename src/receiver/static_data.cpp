#include "receiver/static_data.h"

#include "ais/payload_bits.h"
#include "ais/sentence.h"
#include "ais/ship_name.h"

namespace brenlow {

void StaticDataReader::read(std::string_view text, LocalTime now) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (splitSentence(line, sentence_) == SentenceStatus::kOk) {
            sentence(sentence_, now);
        }
    }
}

void StaticDataReader::sentence(const AisSentence& s, LocalTime now) {
    const int count = s.fragmentCount;
    const int number = s.fragmentNumber;
    const std::string_view payload = s.payload;
    // Most of what a station hears are position reports: passed over by their first
    // character, the message type, before the checksum is worked out.
    const bool naming = namesItsShip(armourValue(payload[0]));
    Pending* open = count > 1 ? find(s.sequenceId, s.channel) : nullptr;
    if (number == 1 ? !naming && open == nullptr : open == nullptr) {
        return;
    }
    if (payload.size() > kMaxPayload || s.checksumStatus() != SentenceStatus::kOk ||
        !isArmoured(payload)) {
        return;
    }
    if (count == 1) {
        whole(payload);
        return;
    }
    if (number == 1) {
        if (!naming) {
            open->open = false;  // another message under the same id: the open one is over
            return;
        }
        Pending& slot = open != nullptr ? *open : freeSlot();
        slot.open = true;
        slot.id = s.sequenceId;
        slot.channel = s.channel;
        slot.count = count;
        slot.next = 2;
        slot.last = now;
        slot.payload.assign(payload);
        return;
    }
    // A part out of order, of another message, or too late ends the message unread.
    if (open->count != count || open->next != number || now - open->last > kPartsWithin ||
        open->payload.size() + payload.size() > kMaxPayload) {
        open->open = false;
        return;
    }
    open->payload.append(payload);
    open->last = now;
    ++open->next;
    if (number == count) {
        open->open = false;
        whole(open->payload);
    }
}

void StaticDataReader::whole(std::string_view payload) {
    // Each part's armour was checked as it came.
    bits_.assign(payload);
    int32_t mmsi = 0;
    if (readShipName(bits_, mmsi, name_) && heard_) {
        heard_(mmsi, name_);
    }
}

bool StaticDataReader::nameOf(std::string_view payload, int32_t& mmsi, std::string& name) {
    if (!isArmoured(payload)) {
        return false;
    }
    PayloadBits bits;
    bits.assign(payload);
    return readShipName(bits, mmsi, name);
}

StaticDataReader::Pending* StaticDataReader::find(char id, char channel) {
    for (Pending& p : pending_) {
        if (p.open && p.id == id && p.channel == channel) {
            return &p;
        }
    }
    return nullptr;
}

StaticDataReader::Pending& StaticDataReader::freeSlot() {
    Pending* oldest = &pending_[0];
    for (Pending& p : pending_) {
        if (!p.open) {
            return p;
        }
        if (p.last < oldest->last) {
            oldest = &p;
        }
    }
    return *oldest;
}

}  // namespace brenlow
