// The config.ini reader and writer on any text: a read never fails, a written value reads back
// as written (after the cut at a line break or NUL, and with the reader's trimming), every
// other key keeps its value, and writing the same value twice changes nothing more.
//
// Input: one byte for the key's length, one for the value's, then the key, the value and the
// file's text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "settings/settings_store.h"
#include "support/fakes.h"

namespace {

using namespace brenlow;

constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    return first == s.npos ? std::string_view()
                           : s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

// What the reader gives back for a value that was written: blanks around it and one pair of
// matching quotes go, as with the Windows profile functions, and at most 1023 characters.
std::string readBack(std::string_view value) {
    value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));
    value = trim(value);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value.substr(0, kProfileValueMax));
}

bool plainKey(std::string_view key) {
    return !key.empty() && trim(key) == key &&
           key.find_first_of(std::string_view("=\r\n\0", 4)) == key.npos && key.front() != ';' &&
           key.front() != '[';
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto low = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
        if (low(a[i]) != low(b[i])) {
            return false;
        }
    }
    return true;
}

// Adds a name unless one the reader takes for the same is there already: each name costs a
// lookup per name of the other kind.
void addName(std::vector<std::string>& names, std::string_view name) {
    for (const std::string& known : names) {
        if (sameName(known, name)) {
            return;
        }
    }
    names.emplace_back(name);
}

// Every name in front of an "=" and every section name the text holds (a bounded number).
void namesIn(std::string_view text, std::vector<std::string>& keys,
             std::vector<std::string>& sections) {
    while (!text.empty() && keys.size() + sections.size() < 16) {
        const auto lf = text.find('\n');
        const std::string_view line = trim(text.substr(0, lf));
        text.remove_prefix(lf == text.npos ? text.size() : lf + 1);
        if (!line.empty() && line.front() == '[') {
            const auto close = line.find(']');
            addName(sections, trim(line.substr(1, close == line.npos ? close : close - 1)));
        } else if (const auto eq = line.find('='); eq != line.npos) {
            addName(keys, trim(line.substr(0, eq)));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view rest = input.substr(2);
    const std::string_view key = rest.substr(0, static_cast<unsigned char>(input[0]) % 24);
    rest.remove_prefix(key.size());
    std::string value(rest.substr(0, static_cast<unsigned char>(input[1])));
    rest.remove_prefix(value.size());
    if (input[1] & 1) {
        value.append(1100, 'v');  // past the reader's 1023 characters
    }
    const std::string_view text = rest;

    for (const char* section : {kSettingsSection, "other"}) {
        if (const auto read = profileLookup(text, section, key)) {
            check(read->size() <= kProfileValueMax, "read longer than 1023");
            check(read->find('\0') == read->npos, "read holds a NUL");
            check(read->find('\n') == read->npos, "read holds a line break");
        }
    }

    const std::string updated = profileUpdate(text, kSettingsSection, key, value);
    if (!plainKey(key)) {
        check(updated == text, "a key that cannot be read back changed the text");
        return 0;
    }
    check(profileLookup(updated, kSettingsSection, key) == readBack(value), "value reads back");
    check(profileUpdate(updated, kSettingsSection, key, value) == updated, "second write");

    std::vector<std::string> keys{std::string(key)};
    std::vector<std::string> sections{kSettingsSection, "other"};
    namesIn(text, keys, sections);
    for (const std::string& s : sections) {
        for (const std::string& k : keys) {
            if (!(sameName(s, kSettingsSection) && sameName(k, key))) {
                check(profileLookup(updated, s, k) == profileLookup(text, s, k),
                      "another key changed");
            }
        }
    }

    // The same through the store on a file system: whatever was in config.ini.
    FakeFileSystem fs;
    fs.directories.insert("/cfg");
    fs.files["/cfg/config.ini"] = std::string(text);
    SettingsStore store(fs, "/cfg/config.ini");
    check(store.write(key, value), "store write");
    check(fs.files["/cfg/config.ini"] == updated, "store wrote the update");
    return 0;
}
