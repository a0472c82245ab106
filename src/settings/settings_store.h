#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/file_system.h"
#include "settings/settings_table.h"

namespace brenlow {

// config.ini, read and written the way the Windows profile functions treat an
// initialisation file: "[section]" lines, "key=value" lines, names compared without regard
// to case, blanks around names and values ignored, a value between matching quotes read
// without them. Lines that are neither (comments, garbage) are carried along untouched.

// The longest value a read returns, as with a 1024-character buffer.
inline constexpr std::size_t kProfileValueMax = 1023;

// The value of `key` in `section` of the file's text, or nothing when either is missing.
std::optional<std::string> profileLookup(std::string_view iniText, std::string_view section,
                                         std::string_view key);

// The file's text with `key` in `section` set to `value`: the key's line replaced, or a new
// line at the end of the section, or a new section at the end of the file. Every other line
// is kept; lines end in CR LF. A value is cut at its first CR, LF or NUL, so it can never
// add a line of its own. A key that could not be read back as itself leaves the text as it
// was.
std::string profileUpdate(std::string_view iniText, std::string_view section, std::string_view key,
                          std::string_view value);

// The section all of Brenlow's settings live in.
inline constexpr const char* kSettingsSection = "OPTIONS";

// One config.ini on a FileSystem. Reads and writes report nothing, as the program expects.
class SettingsStore {
  public:
    SettingsStore(FileSystem& fs, std::string iniPath) : fs_(fs), iniPath_(std::move(iniPath)) {}

    // The stored value; nothing for a missing file or key.
    std::optional<std::string> read(std::string_view key) const;
    // What the program makes of a key's stored value.
    template <class T>
    T get(const SettingKey<T>& key) const {
        return key.parse(read(key.name));
    }

    // Sets one key. The file is replaced as a whole, so a failure at any point leaves the
    // old file as it was. True when the new file is in place.
    bool write(std::string_view key, std::string_view value);

    // Sets several keys in one replacement of the file.
    struct Entry {
        std::string_view key;
        std::string_view value;
    };
    bool writeAll(std::span<const Entry> entries);
    // A new config.ini: every key of the table that has a first-start value, in its order.
    bool writeFirstStart();

  private:
    // The file's text ("" when there is no file); nothing when it exists but cannot be read,
    // since writing then would throw its other contents away.
    std::optional<std::string> currentText() const;

    FileSystem& fs_;
    std::string iniPath_;
};

}  // namespace brenlow
