/*
 * Checks how LineReader cuts the bytes of a file descriptor into lines: line ends, the length
 * limit, the end of input, the read hook and a failed read. Most input goes through a pipe, with
 * small blocks that force lines across block edges; one test reads a large regular file. Each line
 * is copied to a string before the next call, which fills the same view again.
 */
#include "cli/line_reader.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace brenlow {
namespace {

// Feeds `input` through a pipe and collects what the reader makes of it; a line skipped as
// too long shows as "<too long>".
std::vector<std::string> readAll(const std::string& input, std::size_t blockSize) {
    int fds[2];
    if (pipe(fds) != 0) {
        return {"<no pipe>"};
    }
    // A pipe holds a limited amount, so writing a long input before reading starts would block for
    // good. The writer therefore needs its own thread.
    std::thread writer([&] {
        std::size_t done = 0;
        while (done < input.size()) {
            const ssize_t n = write(fds[1], input.data() + done, input.size() - done);
            if (n <= 0) {
                break;
            }
            // write() may take fewer bytes than offered; the next round goes on from there.
            done += static_cast<std::size_t>(n);
        }
        // The reader sees the end of input once the write end is closed; without this its last
        // read would wait forever.
        close(fds[1]);
    });
    std::vector<std::string> lines;
    LineReader reader(fds[0], blockSize);
    std::string_view line;
    for (;;) {
        const auto result = reader.next(line);
        if (result == LineReader::Result::kLine) {
            lines.emplace_back(line);
        } else if (result == LineReader::Result::kTooLong) {
            lines.emplace_back("<too long>");
        } else {
            // kEnd and kError both stop here, so a failed read shows as missing lines.
            break;
        }
    }
    // Join before closing the read end: a write to a pipe without a reader raises SIGPIPE. The
    // thread also uses this function's locals by reference.
    writer.join();
    close(fds[0]);
    return lines;
}

TEST(LineReaderTest, SplitsLinesWhateverTheBlockSize) {
    using Lines = std::vector<std::string>;
    struct Case {
        const char* what;
        std::string input;
        Lines lines;
    };
    const Case cases[] = {
        {"LF and CR LF", "a\nbb\r\nccc\n", {"a", "bb", "ccc"}},
        {"no final line end", "a\nlast", {"a", "last"}},
        {"empty lines count", "\n\r\n\nx\n", {"", "", "", "x"}},
        {"empty input", "", {}},
        {"only one CR goes", "a\r\r\nb\rc\n", {"a\r", "b\rc"}},
        {"CR without LF at the end stays", "a\r", {"a\r"}},
        {"NUL bytes are text", std::string("a\0b\n", 4), {std::string("a\0b", 3)}},
    };
    // Block size 1 puts an edge between every two bytes, so also between a CR and its LF.
    for (const std::size_t blockSize : {1u, 2u, 3u, 7u, 4096u}) {
        for (const Case& c : cases) {
            EXPECT_EQ(readAll(c.input, blockSize), c.lines) << c.what << ", block " << blockSize;
        }
    }
}

TEST(LineReaderTest, SkipsLinesBeyondTheLimitAndGoesOn) {
    const std::size_t max = LineReader::kMaxLineLength;
    const std::string longest(max, 'x');
    // The second size holds a line of the greatest length together with its line end; the first
    // makes such a line outgrow its starting block.
    for (const std::size_t blockSize : {std::size_t{4096}, max + 100}) {
        const auto lines =
            readAll("a\n" + longest + "\r\n" + longest + "y\nb\n" + longest + "zz", blockSize);
        ASSERT_EQ(lines.size(), 5u) << blockSize;
        EXPECT_EQ(lines[0], "a");
        EXPECT_EQ(lines[1], longest) << "exactly at the limit, its CR not counted";
        EXPECT_EQ(lines[2], "<too long>");
        // The rest of the skipped line must be dropped up to its LF, so that "b" comes out whole.
        EXPECT_EQ(lines[3], "b");
        EXPECT_EQ(lines[4], "<too long>") << "a last line without line end";
    }
}

TEST(LineReaderTest, LongFileReadWithTheDefaultBlockGivesEveryLine) {
    // Several MiB from a regular file, so that reads fill the block as it grows, with lines
    // of many lengths (some longer than the first block), so that lines cross block edges.
    std::string input;
    std::vector<std::string> expected;
    for (std::size_t i = 0; input.size() < 5 * (std::size_t{1} << 20); ++i) {
        std::string line(i % 50 == 49 ? 70000 + i : (i * 7919) % 3001,
                         static_cast<char>('a' + i % 26));
        expected.push_back(line);
        input += line;
        input += i % 3 == 0 ? "\r\n" : "\n";
    }
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(std::fwrite(input.data(), 1, input.size(), file), input.size());
    ASSERT_EQ(std::fflush(file), 0);
    // The reader uses the descriptor, not the FILE buffer: the flush puts the bytes in the file,
    // and this moves the offset back to its start.
    std::rewind(file);
    LineReader reader(fileno(file));
    std::vector<std::string> lines;
    std::string_view line;
    while (reader.next(line) == LineReader::Result::kLine) {
        lines.emplace_back(line);
    }
    std::fclose(file);
    EXPECT_EQ(lines.size(), expected.size());
    // Comparing to a bool keeps the long lines out of the failure message.
    EXPECT_TRUE(lines == expected);
}

TEST(LineReaderTest, HookRunsBeforeEveryRead) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    ASSERT_EQ(write(fds[1], "ab\ncd\n", 6), 6);
    close(fds[1]);
    // With blocks of 4 the reads give "ab\nc", then "d\n", then nothing, hence the counts 1, 2 and
    // 3.
    LineReader reader(fds[0], 4);
    int reads = 0;
    reader.onRead([&] { ++reads; });
    std::string_view line;
    ASSERT_EQ(reader.next(line), LineReader::Result::kLine);
    EXPECT_EQ(reads, 1);
    ASSERT_EQ(reader.next(line), LineReader::Result::kLine);  // "cd" spans two blocks
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(reader.next(line), LineReader::Result::kEnd);
    EXPECT_EQ(reads, 3);  // the read that finds the end
    close(fds[0]);
}

TEST(LineReaderTest, ReadFailureIsReported) {
    // -1 is never an open descriptor, so read() fails with EBADF.
    LineReader reader(-1);
    std::string_view line;
    EXPECT_EQ(reader.next(line), LineReader::Result::kError);
    EXPECT_EQ(reader.errorNumber(), EBADF);
}

}  // namespace
}  // namespace brenlow
