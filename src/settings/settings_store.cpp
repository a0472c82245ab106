/*
 * Looks up and changes keys in the text of an initialisation file and stores the result through a
 * FileSystem. takeLine cuts the text into lines and classify sorts them into sections, keys and
 * the rest; profileLookup stops at the first match, while profileUpdate rebuilds the text around
 * one changed or added line. SettingsStore keeps no copy of the text: it asks for the file at each
 * call, and writeAll chains its updates in memory before a single replacement.
 */
#include "settings/settings_store.h"

#include <exception>
#include <vector>

namespace brenlow {
namespace {

// CR is a blank here because takeLine drops just one before the LF; a line ending in CR CR LF
// still gives a trimmed value.
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view trim(std::string_view s) {
    const auto first = s.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(kBlanks) - first + 1);
}

char lower(char c) {
    // Folds ASCII letters alone, whatever the locale; other bytes have to match exactly.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

// One line of the file, without its line end, and what it is.
struct Line {
    enum class Kind { Other, Section, Key };
    std::string_view text;
    Kind kind = Kind::Other;
    std::string_view name;   // section or key name, trimmed
    std::string_view value;  // key lines: the value, trimmed
};

// The views in the result point into the caller's text, which must outlive them. The first '='
// splits a key line, so " Key = a=b " gives the name "Key" and the value "a=b".
Line classify(std::string_view text) {
    Line line;
    line.text = text;
    const std::string_view s = trim(text);
    if (s.empty() || s.front() == ';') {
        return line;
    }
    if (s.front() == '[') {
        const auto close = s.find(']');
        line.kind = Line::Kind::Section;
        // Text after the bracket is ignored, and without a closing bracket npos serves as the
        // length, so "[OPTIONS" still names OPTIONS.
        line.name = trim(s.substr(1, close == std::string_view::npos ? close : close - 1));
        return line;
    }
    const auto eq = s.find('=');
    if (eq == std::string_view::npos) {
        return line;
    }
    line.kind = Line::Kind::Key;
    line.name = trim(s.substr(0, eq));
    line.value = trim(s.substr(eq + 1));
    return line;
}

// Takes the first line off `text`. LF ends a line; a CR right before it belongs to the line
// end.
std::string_view takeLine(std::string_view& text) {
    const auto lf = text.find('\n');
    std::string_view piece = text.substr(0, lf);
    // A last line without LF empties the text, which is what ends the callers' loops.
    text.remove_prefix(lf == std::string_view::npos ? text.size() : lf + 1);
    if (!piece.empty() && piece.back() == '\r') {
        piece.remove_suffix(1);
    }
    return piece;
}

std::vector<Line> splitLines(std::string_view text) {
    std::vector<Line> lines;
    while (!text.empty()) {
        lines.push_back(classify(takeLine(text)));
    }
    return lines;
}

// A name the reader would find again exactly as written.
bool isPlainName(std::string_view name, std::string_view forbidden) {
    // classify would trim outer blanks off a name and take a line starting with ';' or '[' for a
    // comment or a section, so a key written under such a name would be lost to later reads.
    return !name.empty() && trim(name) == name && name.find_first_of(forbidden) == name.npos &&
           name.find('\0') == name.npos && name.front() != ';' && name.front() != '[';
}

std::string_view unquoted(std::string_view v) {
    // The length test keeps a lone quote from counting as both ends. One pair is removed at most:
    // ''a'' becomes 'a'.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
        v = v.substr(1, v.size() - 2);
    }
    return v;
}

}  // namespace

std::optional<std::string> profileLookup(std::string_view iniText, std::string_view section,
                                         std::string_view key) {
    // Line by line, without holding the whole file: start-up reads every setting this way.
    bool inSection = false;
    while (!iniText.empty()) {
        const Line line = classify(takeLine(iniText));
        if (line.kind == Line::Kind::Section) {
            // A later section of the same name switches this on again, so a key missing from the
            // first one is still found there.
            inSection = sameName(line.name, section);
        } else if (inSection && line.kind == Line::Kind::Key && sameName(line.name, key)) {
            std::string_view v = unquoted(line.value);
            v = v.substr(0, v.find('\0'));
            return std::string(v.substr(0, kProfileValueMax));
        }
    }
    return std::nullopt;
}

std::string profileUpdate(std::string_view iniText, std::string_view section, std::string_view key,
                          std::string_view value) {
    if (!isPlainName(section, "]\r\n") || !isPlainName(key, "=\r\n")) {
        return std::string(iniText);
    }
    // The length 3 is given because the set contains a NUL, at which a view made from the bare
    // literal would end.
    value = value.substr(0, value.find_first_of(std::string_view("\r\n\0", 3)));

    // These lines are views into iniText, and so is key once it is taken from one of them; iniText
    // must stay unchanged until out is built.
    const std::vector<Line> lines = splitLines(iniText);
    constexpr std::size_t none = std::string_view::npos;
    std::size_t firstSection = none;
    std::size_t replaceAt = none;
    bool inSection = false;
    // Stops at the first match, as profileLookup does, so the line replaced is the one a read
    // returns.
    for (std::size_t i = 0; i < lines.size() && replaceAt == none; ++i) {
        const Line& line = lines[i];
        if (line.kind == Line::Kind::Section) {
            inSection = sameName(line.name, section);
            if (inSection && firstSection == none) {
                firstSection = i;
            }
        } else if (inSection && line.kind == Line::Kind::Key && sameName(line.name, key)) {
            replaceAt = i;
            key = line.name;  // the file's own spelling stays
        }
    }
    // A new key follows the last line of its section, before the blank lines that set off
    // the next one.
    std::size_t insertAt = none;
    if (replaceAt == none && firstSection != none) {
        // With the header at index 0, a key at 1, a blank line at 2 and the next section at 3,
        // insertAt ends up as 2. A section without any text gets the key right under its header.
        insertAt = firstSection + 1;
        for (std::size_t j = firstSection + 1;
             j < lines.size() && lines[j].kind != Line::Kind::Section; ++j) {
            if (!trim(lines[j].text).empty()) {
                insertAt = j + 1;
            }
        }
    }
    std::string keyLine;
    keyLine.append(key).append("=").append(value);

    std::string out;
    out.reserve(iniText.size() + keyLine.size() + section.size() + 8);
    auto put = [&out](std::string_view s) { out.append(s).append("\r\n"); };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i == insertAt) {
            put(keyLine);
        }
        put(i == replaceAt ? std::string_view(keyLine) : lines[i].text);
    }
    // The loop above never reaches this index, so a key belonging after the last line is added
    // here. When neither key nor section was found, insertAt is still none and the branch below
    // appends both; an empty text takes that path too.
    if (insertAt == lines.size()) {
        put(keyLine);
    } else if (replaceAt == none && firstSection == none) {
        std::string header;
        header.append("[").append(section).append("]");
        put(header);
        put(keyLine);
    }
    return out;
}

std::optional<std::string> SettingsStore::read(std::string_view key) const {
    try {
        if (auto text = fs_.readFile(iniPath_)) {
            if (auto value = profileLookup(*text, kSettingsSection, key)) {
                return *value;
            }
        }
    } catch (const std::exception&) {
        // Reads report nothing; the caller sees a missing key.
    }
    return std::nullopt;
}

bool SettingsStore::write(std::string_view key, std::string_view value) {
    const Entry entry{key, value};
    return writeAll(std::span<const Entry>(&entry, 1));
}

bool SettingsStore::writeAll(std::span<const Entry> entries) {
    try {
        auto text = currentText();
        if (!text) {
            return false;
        }
        // Each update works on the result of the one before, so when a key occurs twice among the
        // entries the last value stays.
        for (const Entry& e : entries) {
            *text = profileUpdate(*text, kSettingsSection, e.key, e.value);
        }
        return fs_.replaceFile(iniPath_, *text);
    } catch (const std::exception&) {
        return false;
    }
}

// Passing through writeAll means that on an existing file these keys go back to their first-start
// values while its other lines stay.
bool SettingsStore::writeFirstStart() {
    std::vector<Entry> entries;
    for (const SettingRow* row : kSettingsTable) {
        // Tests whether a value is present, not whether it has text: MyStationId is written with
        // an empty value, SpotHost not at all.
        if (row->firstStart) {
            entries.push_back({row->name, *row->firstStart});
        }
    }
    return writeAll(entries);
}

std::optional<std::string> SettingsStore::currentText() const {
    if (auto text = fs_.readFile(iniPath_)) {
        return text;
    }
    // Reached only when the read gave nothing. A file that is there must not be taken for an empty
    // one, or the next replacement would drop its contents.
    if (fs_.isFile(iniPath_)) {
        return std::nullopt;
    }
    return std::string();
}

}  // namespace brenlow
