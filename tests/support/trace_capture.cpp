/*
 * Turns on a trace in a fake folder and hands out its lines without their time stamps, those added
 * since the last call.
 */
#include "support/trace_capture.h"

namespace brenlow {

TraceCapture::TraceCapture() {
    fs.directories.insert("/data");
    trace.setDataFolder("/data");
    trace.setEnabled(true);
}

std::vector<std::string> TraceCapture::take() {
    const std::string& text = fs.files[trace.tracePath()];
    // "dd/MM/yyyy hh:nn:ss.mmm " and, after the text, CR LF.
    constexpr std::size_t kStampLength = 24;
    std::vector<std::string> lines;
    std::size_t pos = taken_;
    while (pos < text.size()) {
        // Starts past the stamp, so an empty text yields an empty line.
        std::size_t end = text.find("\r\n", pos + kStampLength);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(pos + kStampLength, end - pos - kStampLength));
        pos = end + 2;
    }
    // The next call resumes here.
    taken_ = text.size();
    return lines;
}

}  // namespace brenlow
