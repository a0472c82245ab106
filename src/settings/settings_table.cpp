/*
 * Turns stored texts into the values the program works with; SettingsStore::get calls these
 * parsers through the pointer in each SettingKey. A missing key arrives as an empty optional, and
 * the parsers answer it with nothing, an empty list or a default. Those returning a CheckedSetting
 * put a complaint beside a usable value, so a bad text is reported without stopping the caller.
 */
#include "settings/settings_table.h"

#include <charconv>

#include "dx/openings.h"
#include "settings/basic_text.h"
#include "settings/settings_checks.h"

namespace brenlow {
namespace {

char firstChar(StoredText stored) {
    // NUL stands for both a missing and an empty text, so the callers need no case for either.
    return stored && !stored->empty() ? stored->front() : '\0';
}

}  // namespace

std::optional<std::string> trimmedSetting(StoredText stored) {
    return stored ? std::optional<std::string>(Trim(*stored)) : std::nullopt;
}

std::optional<std::string> textSetting(StoredText stored) {
    return stored ? std::optional<std::string>(*stored) : std::nullopt;
}

std::optional<std::string> nonEmptySetting(StoredText stored) {
    return stored && !stored->empty() ? textSetting(stored) : std::nullopt;
}

std::vector<std::string> nameListSetting(StoredText stored) {
    std::vector<std::string> names;
    std::string_view rest = stored.value_or("");
    while (!rest.empty()) {
        const auto comma = rest.find(',');
        // Without a further comma the count is npos and the rest is the last name. "a, ,b," gives
        // "a" and "b".
        if (auto name = trimmedSetting(rest.substr(0, comma)); name && !name->empty()) {
            names.push_back(std::move(*name));
        }
        rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    }
    return names;
}

std::optional<std::string> hostSetting(StoredText stored) {
    auto host = trimmedSetting(stored);
    return host && !host->empty() ? host : std::nullopt;
}

bool leadingOneSetting(StoredText stored) {
    return firstChar(stored) == '1';
}

bool oneSetting(StoredText stored) {
    // A missing text compares unequal, so it is off. Unlike leadingOneSetting, this also turns
    // "10" down.
    return stored == "1";
}

int qrgSetting(StoredText stored) {
    const char c = firstChar(stored);
    return c == '0' ? 0 : c == '1' ? 1 : 2;
}

// "500" matches the entry at index 2 and gives 500; "450" matches none, so index 0 gives 300.
std::optional<int32_t> minDistanceSetting(StoredText stored) {
    if (!stored) {
        return std::nullopt;
    }
    // A value that names no entry (edited by hand, or from another version) shows the first;
    // the file keeps it until the user picks a distance.
    return kMinDistanceChoicesKm[minDistanceEntry(Val(*stored)).value_or(0)];
}

CheckedSetting<bool> spotNamesSetting(StoredText stored) {
    if (!stored || stored->empty() || stored == "0") {
        return {};
    }
    if (stored == "1") {
        return {true, {}};
    }
    return {false, "SpotNames=" + std::string(*stored) + " in config.ini is not 0 or 1"};
}

CheckedSetting<int32_t> alertKmSetting(StoredText stored) {
    if (!stored || stored->empty()) {
        return {};
    }
    CheckedSetting<int32_t> km;
    // parseAlertKm fills the complaint only when it refuses the text, so a good value leaves it
    // empty.
    km.value = parseAlertKm(*stored, km.complaint).value_or(0);
    return km;
}

int parseLogRetentionDays(std::string_view value) {
    constexpr int kMostDays = 36525;
    // Five digits at most keep the sum below within an int, 99999 being the largest. "40000"
    // passes here but exceeds kMostDays and gives the default, while "0" is taken as it stands.
    if (value.empty() || value.size() > 5) {
        return kDefaultLogRetentionDays;
    }
    int days = 0;
    for (char c : value) {
        if (c < '0' || c > '9') {
            return kDefaultLogRetentionDays;
        }
        days = days * 10 + (c - '0');
    }
    return days <= kMostDays ? days : kDefaultLogRetentionDays;
}

int logRetentionDaysSetting(StoredText stored) {
    return stored ? parseLogRetentionDays(*stored) : kDefaultLogRetentionDays;
}

CheckedSetting<double> openingFactorSetting(StoredText stored) {
    if (!stored || stored->empty()) {
        return {OpeningDetector::kDefaultFactor, {}};
    }
    CheckedSetting<double> factor;
    factor.value = parseOpeningFactor(*stored, factor.complaint);
    return factor;
}

std::optional<std::vector<int>> numberListSetting(StoredText stored, std::size_t count) {
    if (!stored) {
        return std::nullopt;
    }
    std::vector<int> out;
    const char* p = stored->data();
    const char* end = p + stored->size();
    while (p < end) {
        // from_chars skips no blanks itself and would fail on one before the number.
        while (p < end && *p == ' ') {
            ++p;
        }
        int value = 0;
        const auto [next, ec] = std::from_chars(p, end, value);
        if (ec != std::errc()) {
            return std::nullopt;
        }
        out.push_back(value);
        p = next;
        while (p < end && *p == ' ') {
            ++p;
        }
        // The test also steps past the comma, so the next round starts at the following number.
        // Anything else after a number, as in "1;2", refuses the whole list.
        if (p < end && *p++ != ',') {
            return std::nullopt;
        }
    }
    if (out.size() != count) {
        return std::nullopt;
    }
    return out;
}

std::optional<int32_t> parseAlertKm(std::string_view text, std::string& error) {
    const std::string t = Trim(text);
    int32_t km = 0;
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), km);
    // The end test refuses a text with something after the number, such as "300km" or "300.5". A
    // minus sign does parse, hence the separate test below zero, and a number too large for
    // int32_t shows up in ec.
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || km < 0 || km > 20040) {
        error = std::string(kAlertKmKey.name) + "=" + std::string(text) +
                " is not a distance in whole km (0 to 20040, 0 for off)";
        return std::nullopt;
    }
    return km;
}

}  // namespace brenlow
