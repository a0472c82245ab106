// brenlow-decode's handling of its input lines: the line reader, read in small blocks, gives
// exactly the lines of a plain split; and the whole tool over the input prints only JSON
// objects of printable ASCII, one a line, and reports every other line on standard error.
//
// The first byte of the input picks the reader's block size, 1 to 16 bytes (so that lines
// cross blocks often) or a multiple of 32 up to 4096 (so that long inputs stay cheap: every
// block is a read); the rest is the text.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cli/decode_tool.h"
#include "cli/line_reader.h"
#include "fuzz_check.h"

namespace {

using namespace brenlow;

// An in-memory file, emptied for each input.
struct MemoryFile {
    int fd = ::memfd_create("decode_lines_fuzz", 0);

    void reset(std::string_view content) {
        check(fd >= 0 && ::ftruncate(fd, 0) == 0, "memfd");
        if (!content.empty()) {
            check(::pwrite(fd, content.data(), content.size(), 0) ==
                      static_cast<ssize_t>(content.size()),
                  "memfd write");
        }
        ::lseek(fd, 0, SEEK_SET);
    }

    std::string contents() const {
        std::string out;
        char buf[4096];
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd, buf, sizeof buf, at);
            if (n <= 0) {
                return out;
            }
            out.append(buf, static_cast<std::size_t>(n));
            at += n;
        }
    }
};

// The lines as the tool's text says: split at LF, one CR right before it dropped, a last
// line without LF still counted.
void checkLineReader(std::string_view text, std::size_t blockSize, MemoryFile& file) {
    file.reset(text);
    LineReader reader(file.fd, blockSize);
    std::string_view line;
    while (!text.empty()) {
        const auto lf = text.find('\n');
        std::string_view expected = text.substr(0, lf);
        if (lf != text.npos && !expected.empty() && expected.back() == '\r') {
            expected.remove_suffix(1);
        }
        text.remove_prefix(lf == text.npos ? text.size() : lf + 1);
        check(reader.next(line) == LineReader::Result::kLine, "a line is missing");
        check(line == expected, "a line differs from the split");
    }
    check(reader.next(line) == LineReader::Result::kEnd, "a line too many");
}

void checkOutput(std::string_view out) {
    while (!out.empty()) {
        const auto lf = out.find('\n');
        check(lf != out.npos, "output ends inside a line");
        const std::string_view line = out.substr(0, lf);
        check(line.rfind("{\"MMSI\":", 0) == 0 && line.back() == '}', "output line not an object");
        for (const char c : line) {
            check(c >= 0x20 && c <= 0x7e, "output byte outside printable ASCII");
        }
        out.remove_prefix(lf + 1);
    }
}

void checkErrors(std::string_view err) {
    while (!err.empty()) {
        check(err.rfind("<stdin>:", 0) == 0, "error line without its place");
        // A reported sentence may hold any byte but LF, so the next line starts after it.
        const auto lf = err.find('\n');
        check(lf != err.npos, "error ends inside a line");
        err.remove_prefix(lf + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static MemoryFile in;
    static MemoryFile out;
    static MemoryFile err;
    if (size < 1) {
        return 0;
    }
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t blockSize = data[0] < 0x80 ? 1 + data[0] % 16 : 32 * (data[0] - 0x7fu);
    checkLineReader(text, blockSize, in);

    in.reset(text);
    out.reset({});
    err.reset({});
    char name[] = "brenlow-decode";
    char* argv[] = {name, nullptr};
    check(runBrenlowDecode(1, argv, in.fd, out.fd, err.fd) == 0, "exit status");
    checkOutput(out.contents());
    checkErrors(err.contents());
    return 0;
}
