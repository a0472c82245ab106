#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace brenlow {

// Every config.ini key (section OPTIONS), once: its name as the file spells it, the value a
// first start writes, and what the program makes of a stored text. Names stay as files in use
// spell them, slips included ("MonitorOnStarup"), or those files would lose their settings.

// A stored text as read; nothing when the key (or the whole file) is missing.
using StoredText = std::optional<std::string_view>;

// A value read with a complaint when the stored text would not do; the value is then the one
// a missing key gives.
template <class T>
struct CheckedSetting {
    T value{};
    std::string complaint;  // "" when the text was taken (or there was none)
    bool operator==(const CheckedSetting&) const = default;
};

struct SettingRow {
    std::string_view name;
    // Written when config.ini is first made, in the table's order; nothing: never written then.
    std::optional<std::string_view> firstStart;
};

template <class T>
struct SettingKey : SettingRow {
    T (*parse)(StoredText stored);
};

// ---- The parsers, one per kind of value -------------------------------------------------
// The text without its leading and trailing spaces; nothing when missing.
std::optional<std::string> trimmedSetting(StoredText stored);
// The text as stored; nothing when missing.
std::optional<std::string> textSetting(StoredText stored);
// The text as stored; nothing when missing or empty.
std::optional<std::string> nonEmptySetting(StoredText stored);
// The spot host: the text between spaces; nothing when missing or blank.
std::optional<std::string> hostSetting(StoredText stored);
// On when the text begins with "1".
bool leadingOneSetting(StoredText stored);
// On when the text is exactly "1".
bool oneSetting(StoredText stored);
// The "QRG" entry: "0" and "1" by their first character, anything else the last entry.
int qrgSetting(StoredText stored);
// The "Min.DX Distance" entry (km) whose distance the text begins with, the list's first
// when it names none; nothing when missing.
std::optional<int32_t> minDistanceSetting(StoredText stored);
// "1" or "0"; missing or empty is off, anything else too, with a complaint.
CheckedSetting<bool> spotNamesSetting(StoredText stored);
// Whole km, 0 (off) when missing or empty; a text that is not one is off, with a complaint.
CheckedSetting<int32_t> alertKmSetting(StoredText stored);
// Days of the station log; anything but a whole number of days (up to 100 years) is the
// default.
inline constexpr int kDefaultLogRetentionDays = 400;
int parseLogRetentionDays(std::string_view value);
int logRetentionDaysSetting(StoredText stored);
// "a, b, ..." names: each without its surrounding blanks, empty ones left out; none when
// missing.
std::vector<std::string> nameListSetting(StoredText stored);
// How many times its usual range a sector's DX must reach to open it; the default when
// missing or empty, and with a complaint when the text is no number above 1.
CheckedSetting<double> openingFactorSetting(StoredText stored);
// "a,b,..." whole numbers, exactly `count` of them; nothing otherwise.
std::optional<std::vector<int>> numberListSetting(StoredText stored, std::size_t count);
template <std::size_t Count>
std::optional<std::vector<int>> numbersSetting(StoredText stored) {
    return numberListSetting(stored, Count);
}

// ---- The keys -----------------------------------------------------------------------------
// The window's settings, in the order a first start writes them.
inline constexpr SettingKey<std::optional<std::string>> kUdpPortKey{{"UdpPort", "4158"},
                                                                    trimmedSetting};
inline constexpr SettingKey<bool> kMonitorOnStartupKey{{"MonitorOnStarup", "0"}, leadingOneSetting};
inline constexpr SettingKey<bool> kTraceKey{{"Trace", "0"}, leadingOneSetting};
inline constexpr SettingKey<std::optional<std::string>> kMyStationIdKey{{"MyStationId", ""},
                                                                        trimmedSetting};
inline constexpr SettingKey<std::optional<std::string>> kMyLocatorKey{{"MyLocator", ""},
                                                                      trimmedSetting};
inline constexpr SettingKey<int> kMyQrgKey{{"MyQRG", "1"}, qrgSetting};
inline constexpr SettingKey<std::optional<int32_t>> kMinDistanceKey{{"MinDistance", "300"},
                                                                    minDistanceSetting};
// Start-up adds this one and MinDistance when a file an older version made lacks them.
inline constexpr SettingKey<bool> kAllowRepeatersKey{{"AllowRepeaters", "0"}, leadingOneSetting};

// Kept by hand or by the command line; absent until then.
inline constexpr SettingKey<std::optional<std::string>> kSpotHostKey{{"SpotHost", {}}, hostSetting};
inline constexpr SettingKey<CheckedSetting<bool>> kSpotNamesKey{{"SpotNames", {}},
                                                                spotNamesSetting};
// Where the web page is served: "ADDR:PORT", or "off" / "" for none.
inline constexpr SettingKey<std::optional<std::string>> kHttpListenKey{{"HttpListen", {}},
                                                                       textSetting};
// Host names the web page answers to besides its address, localhost and the machine's names.
inline constexpr SettingKey<std::vector<std::string>> kHttpHostsKey{{"HttpHosts", {}},
                                                                    nameListSetting};
inline constexpr SettingKey<CheckedSetting<int32_t>> kAlertKmKey{{"AlertKm", {}}, alertKmSetting};
inline constexpr SettingKey<std::optional<std::string>> kAlertCommandKey{{"AlertCommand", {}},
                                                                         nonEmptySetting};
inline constexpr SettingKey<int> kLogRetentionDaysKey{{"LogRetentionDays", {}},
                                                      logRetentionDaysSetting};
// "1": an opening's start raises an alert too.
inline constexpr SettingKey<bool> kAlertOnOpeningKey{{"AlertOnOpening", {}}, oneSetting};
inline constexpr SettingKey<CheckedSetting<double>> kOpeningFactorKey{{"OpeningFactor", {}},
                                                                      openingFactorSetting};
// The feeds: their texts are checked together, by parseFeedSettings.
inline constexpr SettingKey<std::optional<std::string>> kTcpSourceKey{{"TcpSource", {}},
                                                                      textSetting};
inline constexpr SettingKey<std::optional<std::string>> kSerialSourceKey{{"SerialSource", {}},
                                                                         textSetting};
inline constexpr SettingKey<std::optional<std::string>> kForwardKey{{"Forward", {}}, textSetting};

// The window's place and the map's, kept by the window.
inline constexpr SettingKey<std::optional<std::vector<int>>> kWindowGeometryKey{
    {"WindowGeometry", {}}, numbersSetting<4>};
inline constexpr SettingKey<bool> kWindowMaximizedKey{{"WindowMaximized", {}}, oneSetting};
inline constexpr SettingKey<std::optional<std::vector<int>>> kMapSplitKey{{"MapSplit", {}},
                                                                          numbersSetting<2>};
inline constexpr SettingKey<std::optional<std::vector<int>>> kMapPeriodKey{{"MapPeriod", {}},
                                                                           numbersSetting<1>};

// The table: every key above, once.
inline constexpr const SettingRow* kSettingsTable[] = {
    &kUdpPortKey,        &kMonitorOnStartupKey, &kTraceKey,
    &kMyStationIdKey,    &kMyLocatorKey,        &kMyQrgKey,
    &kMinDistanceKey,    &kAllowRepeatersKey,   &kSpotHostKey,
    &kSpotNamesKey,      &kHttpListenKey,       &kHttpHostsKey,
    &kAlertKmKey,        &kAlertCommandKey,     &kLogRetentionDaysKey,
    &kTcpSourceKey,      &kSerialSourceKey,     &kForwardKey,
    &kWindowGeometryKey, &kWindowMaximizedKey,  &kMapSplitKey,
    &kMapPeriodKey,      &kOpeningFactorKey,    &kAlertOnOpeningKey,
};

// An alert's distance, "N" whole kilometres, 0 for off. Nothing, and `error` says why, when
// the text is not one.
std::optional<int32_t> parseAlertKm(std::string_view text, std::string& error);

}  // namespace brenlow
