#include "receiver/static_data.h"

#include <cctype>

#include "ais/nmea_checksum.h"

namespace brenlow {
namespace {

// The 6-bit value of an armoured character, or -1 outside the armour alphabet.
int sixBits(char c) {
    if (c >= '0' && c <= 'W') {
        return c - '0';
    }
    if (c >= '`' && c <= 'w') {
        return c - '0' - 8;
    }
    return -1;
}

// `width` bits (at most 32) from `offset` of an armoured payload already checked.
uint32_t bitsAt(std::string_view payload, std::size_t offset, std::size_t width) {
    uint32_t value = 0;
    for (std::size_t bit = offset; bit < offset + width; ++bit) {
        const int six = sixBits(payload[bit / 6]);
        value = (value << 1) | static_cast<uint32_t>((six >> (5 - bit % 6)) & 1);
    }
    return value;
}

// The 6 bits from bit `offset` of an armoured payload already checked, which holds them.
char sixAt(std::string_view payload, std::size_t offset) {
    const std::size_t i = offset / 6;
    unsigned pair = static_cast<unsigned>(sixBits(payload[i])) << 6;
    if (i + 1 < payload.size()) {
        pair |= static_cast<unsigned>(sixBits(payload[i + 1]));
    }
    return static_cast<char>((pair >> (6 - offset % 6)) & 63);
}

// Whether the checksum after "*" matches, in either case.
bool checksumMatches(std::string_view sentence) {
    const std::size_t star = sentence.find('*');
    if (star == std::string_view::npos || sentence.size() < star + 3) {
        return false;
    }
    const std::string sum = modAIS::NMEA_CHECKSUM(sentence.substr(0, star + 3));
    for (std::size_t i = 0; i < 2; ++i) {
        if (sum[i] != std::toupper(static_cast<unsigned char>(sentence[star + 1 + i]))) {
            return false;
        }
    }
    return true;
}

// Does a message of this first armoured character (its type) name its ship?
bool namesItsShip(char first) {
    return first == '5' || first == 'C' || first == 'E' || first == 'H';  // 5, 19, 21, 24
}

}  // namespace

void StaticDataReader::read(std::string_view text, LocalTime now) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) {
            line.remove_suffix(1);
        }
        // A tag block ("\s:...*hh\") may stand before the sentence.
        if (!line.empty() && line.front() == '\\') {
            const std::size_t close = line.find('\\', 1);
            if (close == std::string_view::npos) {
                continue;
            }
            line.remove_prefix(close + 1);
        }
        sentence(line, now);
    }
}

void StaticDataReader::sentence(std::string_view line, LocalTime now) {
    // "!AIVDM,C,N,I,H,PAYLOAD,F*SS": count and number one digit each, id and channel one
    // character or none; read in place, as most lines are passed over right here.
    if (line.size() < 16 || line[0] != '!' || line[3] != 'V' || line[4] != 'D' ||
        (line[5] != 'M' && line[5] != 'O') || line[6] != ',' || line[8] != ',' || line[10] != ',') {
        return;
    }
    const int count = line[7] - '0';
    const int number = line[9] - '0';
    std::size_t at = 11;
    const auto shortField = [&line, &at](char& out) {
        out = 0;
        if (at < line.size() && line[at] != ',') {
            out = line[at++];
        }
        return at < line.size() && line[at++] == ',';
    };
    char id = 0;
    char channel = 0;
    if (count < 1 || count > 9 || number < 1 || number > count || !shortField(id) ||
        !shortField(channel)) {
        return;
    }
    // Most of what a station hears are position reports: passed over by their first
    // character, the message type.
    Pending* open = count > 1 ? find(id, channel) : nullptr;
    if (at >= line.size() ||
        (number == 1 ? !namesItsShip(line[at]) && open == nullptr : open == nullptr)) {
        return;
    }
    std::string_view payload = line.substr(at);
    payload = payload.substr(0, payload.find(','));
    if (payload.empty() || payload.size() > kMaxPayload || at + payload.size() == line.size()) {
        return;
    }
    if (!checksumMatches(line)) {
        return;
    }
    for (char c : payload) {
        if (sixBits(c) < 0) {
            return;
        }
    }
    if (count == 1) {
        whole(payload);
        return;
    }
    if (number == 1) {
        if (!namesItsShip(payload[0])) {
            open->open = false;  // another message under the same id: the open one is over
            return;
        }
        Pending& slot = open != nullptr ? *open : freeSlot();
        slot.open = true;
        slot.id = id;
        slot.channel = channel;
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
    int32_t mmsi = 0;
    if (nameOf(payload, mmsi, name_) && heard_) {
        heard_(mmsi, name_);
    }
}

bool StaticDataReader::nameOf(std::string_view payload, int32_t& mmsi, std::string& name) {
    const std::size_t bits = payload.size() * 6;
    if (bits < 38) {
        return false;
    }
    std::size_t at = 0;
    switch (bitsAt(payload, 0, 6)) {
        case 5:
            at = 112;
            break;
        case 19:
            at = 143;
            break;
        case 21:
            at = 43;
            break;
        case 24:
            if (bits < 40 || bitsAt(payload, 38, 2) != 0) {
                return false;  // part B names no ship
            }
            at = 40;
            break;
        default:
            return false;
    }
    constexpr std::size_t kNameCharacters = 20;
    if (bits < at + 6 * kNameCharacters) {
        return false;
    }
    mmsi = static_cast<int32_t>(bitsAt(payload, 8, 30));
    name.clear();
    for (std::size_t i = 0; i < kNameCharacters; ++i) {
        const char six = sixAt(payload, at + 6 * i);
        // "@" (0) is the filler.
        name += six == 0 ? ' ' : six < 32 ? static_cast<char>('@' + six) : six;
    }
    while (!name.empty() && name.back() == ' ') {
        name.pop_back();
    }
    return mmsi > 0 && !name.empty();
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
