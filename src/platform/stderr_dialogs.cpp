#include "platform/stderr_dialogs.h"

#include <cstdio>

namespace brenlow {
namespace {

// One line, whatever line ends the text holds, so each message stays one line of the log.
void printLine(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 1);
    for (char c : text) {
        line += (c == '\r' || c == '\n') ? ' ' : c;
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace

void StderrDialogs::MsgBox(std::string_view text) {
    printLine(text);
}

bool StderrDialogs::MsgBoxYesNo(std::string_view text) {
    printLine(text);
    return false;
}

void StderrShell::openUrl(const std::string& url) {
    printLine("Cannot open " + url + " without a desktop");
}

void StderrShell::openFolder(const std::string& path) {
    printLine("Cannot open " + path + " without a desktop");
}

}  // namespace brenlow
