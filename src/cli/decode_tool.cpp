/*
 * Reads lines from files or a descriptor, decodes the sentence in each and writes one JSON object
 * per complete message. runBrenlowDecode sorts the arguments first and then feeds each input to
 * one DecodeRun, whose handleLine passes payload_ from HANDLE_MESSAGE to the decoder and on to
 * appendDecodedJson. JSON gathers in out_, which is flushed when it is large, when the reader
 * calls back and before each message on err_. A failed write is only remembered, so finish() has
 * to be called last to write the rest and report it.
 */
#include "cli/decode_tool.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ais/cls_ais.h"
#include "ais/mod_ais.h"
#include "app/version.h"
#include "cli/decoded_json.h"
#include "cli/line_reader.h"
#include "outputs/event_text.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/trace_log.h"
#include "receiver/sentence_handler.h"

namespace brenlow {
namespace {

constexpr std::string_view kToolName = "brenlow-decode";
constexpr std::string_view kUsage = "usage: brenlow-decode [--version] [FILE...]\n";
// 1 MiB. The size is tested after a message has been appended, so the buffer can pass this by the
// length of that message.
constexpr std::size_t kFlushThreshold = std::size_t{1} << 20;

// A file descriptor written through a large buffer; remembers a failed write and why.
class Output {
  public:
    Output(int fd, std::size_t reserve) : fd_(fd) { buffer_.reserve(reserve); }
    std::string& buffer() { return buffer_; }
    bool failed() const { return failed_; }
    int errorNumber() const { return errorNumber_; }

    void flushIfFull() {
        if (buffer_.size() >= kFlushThreshold) {
            flush();
        }
    }

    // Empties the buffer whatever happens. After a failed write the loop is skipped from then on
    // and the text is dropped, so a long run neither retries a broken output nor piles up memory.
    void flush() {
        std::size_t done = 0;
        while (done < buffer_.size() && !failed_) {
            // write() may take only part of the data: if 1000 of 4096 bytes go out, the next turn
            // starts at byte 1000 with 3096 left. A call interrupted by a signal (EINTR) changes
            // nothing and is repeated.
            const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
            } else if (n < 0 && errno != EINTR) {
                failed_ = true;
                // Saved at once, because later calls may overwrite errno before finish() words the
                // reason.
                errorNumber_ = errno;
            }
        }
        buffer_.clear();
    }

  private:
    int fd_;
    std::string buffer_;
    bool failed_ = false;
    int errorNumber_ = 0;
};

class DecodeRun {
  public:
    // The sizes are only starting reservations; both buffers grow as needed. The tables are set up
    // here so that they are ready before the first line is decoded.
    DecodeRun(int outFd, int errFd) : out_(outFd, 4096), err_(errFd, 256) {
        modAIS::INIT_AISTABLES();
    }

    // Decodes one input; false when it could not be read.
    bool decodeInput(std::string_view name, int fd) {
        LineReader reader(fd);
        // Large blocks keep output buffered on files, while a live feed that pauses still
        // shows its messages at once.
        reader.onRead([this] { out_.flush(); });
        // Starts again for each input and counts skipped lines as well, so a reported number
        // matches the line in that input.
        std::size_t lineNumber = 0;
        std::string_view line;
        for (;;) {
            switch (reader.next(line)) {
                case LineReader::Result::kLine:
                    handleLine(name, ++lineNumber, line);
                    break;
                case LineReader::Result::kTooLong:
                    report(name, ++lineNumber, "note: line longer than ",
                           std::to_string(LineReader::kMaxLineLength), " bytes skipped");
                    break;
                case LineReader::Result::kEnd:
                    return true;
                case LineReader::Result::kError:
                    readFailure(name, reader.errorNumber());
                    return false;
            }
        }
    }

    void readFailure(std::string_view name, int errorNumber) {
        message(kToolName, ": ", name, ": ", std::strerror(errorNumber));
    }

    void usage(std::string_view badOption) {
        message(kToolName, ": unknown option ", badOption);
        // Drops the newline that ends kUsage, since message() adds its own.
        message(kUsage.substr(0, kUsage.size() - 1));
    }

    // Writes what is still buffered; false, with a message, when standard output could not
    // take it.
    bool finish() {
        // This flush must come before the test, as the last write may be the one that fails.
        out_.flush();
        if (out_.failed()) {
            message(kToolName,
                    ": cannot write standard output: ", std::strerror(out_.errorNumber()));
            return false;
        }
        return true;
    }

    // Does not look at the result; the caller learns of a failure from finish().
    void print(std::string_view text) {
        out_.buffer().append(text);
        out_.flush();
    }

  private:
    // The code's meaning, so a reader need not look it up.
    static std::string_view sentenceErrorWords(int16_t result) {
        switch (result) {
            case kSentenceBadChecksum:
                return "bad checksum, or the second part of a bad first";
            case kSentenceNoChecksum:
                return "no checksum";
            case kSentenceUnreadable:
                return "unreadable: too few fields, or a bad part count or number";
            default:
                return "not a sentence";
        }
    }

    void handleLine(std::string_view name, std::size_t lineNumber, std::string_view line) {
        // Whatever stands before the "!" is ignored, so a logged line such as "12:00 !AIVDM,..."
        // is handled from "!AIVDM" on.
        const std::size_t bang = line.find('!');
        if (bang == std::string_view::npos) {
            report(name, lineNumber, "note: no \"!\" in line, skipped");
            return;
        }
        const std::string_view sentence = line.substr(bang);
        // payload_ and channel_ are members, so they outlive the call and are the same strings for
        // every line and input.
        const int16_t result = HANDLE_MESSAGE(sentence, payload_, channel_, trace_);
        if (result == kSentenceComplete) {
            decoder_.DECODE_AISMESSAGE(payload_);
            appendDecodedJson(out_.buffer(), decoder_, payload_);
            out_.buffer() += '\n';
            out_.flushIfFull();
        } else if (result != kSentenceFirstPart) {
            report(name, lineNumber, "error ", std::to_string(result), " (",
                   sentenceErrorWords(result), "): ", sentence);
        }
    }

    template <class... Parts>
    void report(std::string_view name, std::size_t lineNumber, const Parts&... parts) {
        // Gives messages the form "ships.log:12: error ...", with the input's name and line number
        // in front.
        message(name, ":", std::to_string(lineNumber), ": ", parts...);
    }

    // One line on standard error, after whatever standard output holds, so that the two
    // streams stay in order when they go to the same place.
    template <class... Parts>
    void message(const Parts&... parts) {
        out_.flush();
        std::string line;
        (line.append(std::string_view(parts)), ...);
        std::string scratch;
        // The text can quote input lines and file names, so it is escaped before it reaches the
        // terminal. The newline is added afterwards and stays a real line end.
        err_.buffer().append(escapeControlBytes(line, scratch));
        err_.buffer() += '\n';
        err_.flush();
    }

    cls_AIS decoder_;
    std::string payload_;
    std::string channel_;
    // The clock and file system must stay declared before trace_, which is built from them;
    // members are initialised in declaration order.
    SystemClock clock_;
    PosixFileSystem fileSystem_;
    TraceLog trace_{clock_, fileSystem_};  // never switched on here
    Output out_;
    Output err_;
};

}  // namespace

int runBrenlowDecode(int argc, char** argv) {
    return runBrenlowDecode(argc, argv, STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO);
}

// Returns 2 if any input failed, yet still goes through the remaining ones.
int runBrenlowDecode(int argc, char** argv, int inFd, int outFd, int errFd) {
    DecodeRun run(outFd, errFd);
    std::vector<std::string_view> inputs;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // A lone "-" is shorter than two characters and so counts as an input, not an option.
        // After "--" everything is an input, even "--version".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            inputs.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--version") {
            run.print(std::string(kToolName) + " " + programVersionText() + "\n");
            return run.finish() ? 0 : 2;
        } else if (arg == "--help") {
            run.print(kUsage);
            return run.finish() ? 0 : 2;
        } else {
            // Inputs are only collected in this loop, so an unknown option after some file names
            // ends the run before any of them is opened.
            run.usage(arg);
            return 2;
        }
    }
    if (inputs.empty()) {
        inputs.push_back("-");
    }

    bool allRead = true;
    for (const std::string_view input : inputs) {
        // "-" means standard input even after "--"; a file of that name can be given as "./-".
        // inFd belongs to the caller and is not closed here.
        if (input == "-") {
            allRead &= run.decodeInput("<stdin>", inFd);
            continue;
        }
        // argv strings end in NUL, so the view's data can be opened directly.
        const int fd = ::open(input.data(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) {
            run.readFailure(input, errno);
            allRead = false;
            continue;
        }
        // &= has no short circuit: the input is decoded even when an earlier one has already made
        // allRead false.
        allRead &= run.decodeInput(input, fd);
        ::close(fd);
    }
    // Called on its own line so that the buffered output is written even when allRead is false;
    // inside the && below it would then be skipped.
    const bool written = run.finish();
    return allRead && written ? 0 : 2;
}

}  // namespace brenlow
