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
        const auto size = append(text);
        // A rename that fails (a folder named Trace.old.txt, say) is tried again next line.
        if (size && *size > rotationBytes_ && fs_.renameFile(tracePath(), oldTracePath())) {
            append(firstLine_);
        }
    } catch (const std::exception&) {
        // A line that cannot be written is lost; the caller never hears of it.
    }
}

std::optional<std::uint64_t> TraceLog::append(std::string_view text) {
    std::string line = traceStamp(clock_.now());
    line += ' ';
    line.append(text);
    line += "\r\n";
    const std::string path = tracePath();
    auto appended = fs_.appendAndMeasure(path, line);
    if (appended.result == FileSystem::AppendResult::FolderMissing) {
        // The folder vanished while we ran: recreate it once, then try again.
        fs_.createDirectory(dataFolder_);
        appended = fs_.appendAndMeasure(path, line);
    }
    if (appended.result != FileSystem::AppendResult::Ok) {
        return std::nullopt;
    }
    return appended.sizeAfter;
}

}  // namespace brenlow
