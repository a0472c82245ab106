#include "platform/trace_log.h"

#include <exception>

#include "platform/locale_format.h"

namespace brenlow {

void TraceLog::setDataFolder(std::string folder) {
    dataFolder_ = std::move(folder);
}

void TraceLog::WriteTrace(std::string_view text) {
    if (!enabled()) {
        return;
    }
    try {
        std::string line = traceStamp(clock_.now());
        line += ' ';
        line.append(text);
        line += "\r\n";
        const std::string path = tracePath();
        auto result = fs_.appendToFile(path, line);
        if (result == FileSystem::AppendResult::FolderMissing) {
            // The folder vanished while we ran: recreate it once, then try again.
            fs_.createDirectory(dataFolder_);
            fs_.appendToFile(path, line);
        }
    } catch (const std::exception&) {
        // A line that cannot be written is lost; the caller never hears of it.
    }
}

}  // namespace brenlow
