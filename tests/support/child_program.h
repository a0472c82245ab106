#pragma once

// Runs a built program as a child with its own environment, reading its standard output
// and standard error line by line without blocking the test forever.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace brenlow::testing {

class ChildProgram {
  public:
    using Clock = std::chrono::steady_clock;

    // `env` entries "NAME=value" replace or add to the test's own environment. Standard output
    // goes to a pipe the test reads unless `stdoutTo` names a file to write instead, or is
    // empty: then the program starts with standard output closed.
    ChildProgram(const std::string& path, const std::vector<std::string>& args,
                 const std::vector<std::string>& env,
                 const std::optional<std::string>& stdoutTo = std::nullopt) {
        int out[2];
        int err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) {
            return;
        }
        std::vector<std::string> environment = env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool replaced = false;
            for (const auto& mine : env) {
                replaced = replaced || mine.compare(0, name.size(), name) == 0;
            }
            if (!replaced) {
                environment.push_back(entry);
            }
        }
        std::vector<std::string> argv = {path};
        argv.insert(argv.end(), args.begin(), args.end());

        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(err[1], STDERR_FILENO);
            if (stdoutTo && stdoutTo->empty()) {
                ::close(STDOUT_FILENO);
            } else if (stdoutTo) {
                const int fd = ::open(stdoutTo->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0) {
                    ::_exit(127);
                }
            }
            std::vector<char*> cargs;
            for (auto& a : argv) {
                cargs.push_back(a.data());
            }
            cargs.push_back(nullptr);
            std::vector<char*> cenv;
            for (auto& e : environment) {
                cenv.push_back(e.data());
            }
            cenv.push_back(nullptr);
            ::execve(path.c_str(), cargs.data(), cenv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        out_.fd = out[0];
        err_.fd = err[0];
    }
    ~ChildProgram() {
        if (pid_ > 0 && !status_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        for (Stream* s : {&out_, &err_}) {
            if (s->fd >= 0) {
                ::close(s->fd);
            }
        }
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;

    bool started() const { return pid_ > 0; }

    // The next line of standard output that satisfies `match`; earlier lines are kept in
    // outputLines(). nullopt when the time runs out or the program ends first.
    std::optional<std::string> waitForLine(const std::function<bool(const std::string&)>& match,
                                           std::chrono::milliseconds timeout) {
        return waitFor(out_, match, timeout);
    }
    // The same on standard error.
    std::optional<std::string> waitForErrorLine(
        const std::function<bool(const std::string&)>& match, std::chrono::milliseconds timeout) {
        return waitFor(err_, match, timeout);
    }

    // A reader that stops reading standard output, and comes back.
    void pauseOutput(bool paused) { outputPaused_ = paused; }
    // A reader that goes away, as `head -1` does.
    void closeOutput() {
        if (out_.fd >= 0) {
            ::close(out_.fd);
            out_.fd = -1;
        }
    }

    // Sends the signal and waits for the end; the exit status, or -1 on a crash or timeout.
    int stop(int signal = SIGTERM, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
        if (!status_) {
            ::kill(pid_, signal);
        }
        return waitForExit(timeout);
    }

    int waitForExit(std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (!status_) {
            int status = 0;
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                break;
            }
            if (Clock::now() > deadline) {
                ::kill(pid_, SIGKILL);
                ::waitpid(pid_, nullptr, 0);
                status_ = -1;
                break;
            }
            pump(Clock::now() + std::chrono::milliseconds(20));
        }
        // Whatever is left in the pipes.
        while (pump(Clock::now() + std::chrono::milliseconds(50))) {
        }
        return *status_;
    }

    const std::vector<std::string>& outputLines() const { return out_.lines; }
    // Standard error without the headless program's run summary (its start-up lines and its
    // "brenlow stopped: ..." line): what it reported.
    std::vector<std::string> errorLines() const {
        std::vector<std::string> reported;
        for (const std::string& line : err_.lines) {
            if (!isRunSummary(line)) {
                reported.push_back(line);
            }
        }
        return reported;
    }
    // Every line of standard error, the run summary's too.
    const std::vector<std::string>& allErrorLines() const { return err_.lines; }
    // "brenlow 1.0 runs as ...", its indented lines, "brenlow stopped: ...": never a message,
    // which starts "brenlow: " or with the window's own words.
    static bool isRunSummary(const std::string& line) {
        return line.starts_with("brenlow ") || line.starts_with("  ");
    }
    // Standard output after its last line end: a line cut short.
    const std::string& unfinishedOutput() const { return out_.partial; }

  private:
    struct Stream {
        int fd = -1;
        std::string partial;
        std::vector<std::string> lines;
        std::size_t next = 0;
    };

    std::optional<std::string> waitFor(Stream& stream,
                                       const std::function<bool(const std::string&)>& match,
                                       std::chrono::milliseconds timeout) {
        const auto deadline = Clock::now() + timeout;
        while (true) {
            while (stream.next < stream.lines.size()) {
                const std::string& line = stream.lines[stream.next++];
                if (match(line)) {
                    return line;
                }
            }
            if (!pump(deadline)) {
                return std::nullopt;
            }
        }
    }

    // Reads what is available until the deadline; false when nothing more can come.
    bool pump(Clock::time_point deadline) {
        pollfd fds[2] = {{outputPaused_ ? -1 : out_.fd, POLLIN, 0}, {err_.fd, POLLIN, 0}};
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || (out_.fd < 0 && err_.fd < 0)) {
            return false;
        }
        if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        bool any = false;
        for (int i = 0; i < 2; ++i) {
            Stream& s = i == 0 ? out_ : err_;
            if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP)) == 0) {
                continue;
            }
            char buffer[65536];
            ssize_t n = ::read(s.fd, buffer, sizeof buffer);
            if (n <= 0) {
                ::close(s.fd);
                s.fd = -1;
                continue;
            }
            any = true;
            s.partial.append(buffer, static_cast<std::size_t>(n));
            std::size_t end;
            while ((end = s.partial.find('\n')) != std::string::npos) {
                s.lines.push_back(s.partial.substr(0, end));
                s.partial.erase(0, end + 1);
            }
        }
        return any || out_.fd >= 0 || err_.fd >= 0;
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
    Stream out_, err_;
    bool outputPaused_ = false;
};

}  // namespace brenlow::testing
