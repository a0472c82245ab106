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

// The sentence's fields up to the checksum, when the checksum after "*" matches (in either
// case).
bool checksumMatches(std::string_view sentence, std::string_view& body) {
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
    body = sentence.substr(0, star);
    return true;
}

// A field that is empty or one character; 0 for empty.
bool oneCharacter(std::string_view field, char& out) {
    if (field.size() > 1) {
        return false;
    }
    out = field.empty() ? 0 : field[0];
    return true;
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
    if (line.size() < 6 || line[0] != '!' || line.substr(3, 2) != "VD" ||
        (line[5] != 'M' && line[5] != 'O')) {
        return;
    }
    std::string_view body;
    if (!checksumMatches(line, body)) {
        return;
    }
    std::array<std::string_view, 7> fields;
    std::size_t n = 0;
    while (n < fields.size()) {
        const std::size_t comma = body.find(',');
        fields[n++] = body.substr(0, comma);
        if (comma == std::string_view::npos) {
            break;
        }
        body.remove_prefix(comma + 1);
    }
    if (n < 7) {
        return;
    }
    const std::string_view countField = fields[1];
    const std::string_view numberField = fields[2];
    char id = 0;
    char channel = 0;
    if (countField.size() != 1 || numberField.size() != 1 || !oneCharacter(fields[3], id) ||
        !oneCharacter(fields[4], channel)) {
        return;
    }
    const int count = countField[0] - '0';
    const int number = numberField[0] - '0';
    const std::string_view payload = fields[5];
    if (count < 1 || count > 9 || number < 1 || number > count || payload.size() > kMaxPayload) {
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
        Pending* p = find(id, channel);
        Pending& slot = p != nullptr ? *p : freeSlot();
        slot.open = true;
        slot.id = id;
        slot.channel = channel;
        slot.count = count;
        slot.next = 2;
        slot.last = now;
        slot.payload.assign(payload);
        return;
    }
    Pending* p = find(id, channel);
    if (p == nullptr) {
        return;
    }
    // A part out of order, of another message, or too late ends the message unread.
    if (p->count != count || p->next != number || now - p->last > kPartsWithin ||
        p->payload.size() + payload.size() > kMaxPayload) {
        p->open = false;
        return;
    }
    p->payload.append(payload);
    p->last = now;
    ++p->next;
    if (number == count) {
        p->open = false;
        whole(p->payload);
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
        const auto six = static_cast<char>(bitsAt(payload, at + 6 * i, 6));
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
