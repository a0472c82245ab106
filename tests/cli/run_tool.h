#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace brenlow {

struct ToolRun {
    int exitStatus = -1;  // -1 when the tool did not exit normally (a crash)
    std::string out;
    std::string err;
};

inline std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeWholeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// Runs a built tool with `args`, feeding it `input` on standard input, and collects what it
// writes. No shell is involved. `stdoutTo` sends standard output to that file instead
// (such as /dev/full, to see a failed write reported). A `fileSizeLimit` above 0 makes the
// tool's writes past that many bytes of any one file fail, as on a disk that fills up.
inline ToolRun runTool(const std::string& program, const std::vector<std::string>& args,
                       const std::string& input = {}, const std::string& stdoutTo = {},
                       rlim_t fileSizeLimit = 0) {
    char dir[] = "/tmp/brenlow-tool-XXXXXX";
    if (mkdtemp(dir) == nullptr) {
        return {};
    }
    const std::string base = dir;
    const std::string inPath = base + "/in", outPath = base + "/out", errPath = base + "/err";
    writeWholeFile(inPath, input);

    ToolRun run;
    const pid_t pid = fork();
    if (pid == 0) {
        const int in = open(inPath.c_str(), O_RDONLY);
        const std::string& outTarget = stdoutTo.empty() ? outPath : stdoutTo;
        const int out = open(outTarget.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 ||
            dup2(err, 2) < 0) {
            _exit(127);
        }
        if (fileSizeLimit > 0) {
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            std::signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                _exit(127);
            }
        }
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.exitStatus = WEXITSTATUS(status);
    }
    run.out = readWholeFile(outPath);
    run.err = readWholeFile(errPath);
    for (const std::string& path : {inPath, outPath, errPath}) {
        std::remove(path.c_str());
    }
    rmdir(base.c_str());
    return run;
}

// The lines of a tool's output that hold `piece`, without their line ends.
inline std::vector<std::string> linesWith(const std::string& out, const std::string& piece) {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        std::string line = out.substr(at, end - at);
        if (line.find(piece) != std::string::npos) {
            found.push_back(std::move(line));
        }
        at = end == std::string::npos ? out.size() : end + 1;
    }
    return found;
}

}  // namespace brenlow
