#include "runtime/alert_command.h"

#include <signal.h>
#include <unistd.h>

#include <QTimer>
#include <QVariant>

namespace brenlow {
namespace {

// The command and whatever it started (a player, a `sleep`, a shell's pipeline) are one
// process group, led by the command, so that a kill reaches them all.
void endGroup(QProcess& process) {
    const qint64 leader = process.processId();
    if (leader > 0 && process.state() != QProcess::NotRunning) {
        ::kill(static_cast<pid_t>(-leader), SIGKILL);
    }
    // Before the child made its group, or where none was made: the command alone.
    process.kill();
}

}  // namespace

AlertCommand::~AlertCommand() {
    for (auto& p : processes_) {
        p->disconnect();
        endGroup(*p);
        p->waitForFinished(1000);
    }
}

void AlertCommand::run(const std::vector<std::string>& arguments) {
    if (running() >= kMaxRunning) {
        ++dropped_;
        failed("an alert was dropped: " + std::to_string(kMaxRunning) +
               " alert commands are still running");
        return;
    }
    QStringList args;
    for (const std::string& a : arguments) {
        // The name is a datagram's bytes: one character a byte.
        args << QString::fromLatin1(a.data(), qsizetype(a.size()));
    }
    auto owned = std::make_unique<QProcess>();
    QProcess* p = owned.get();
    // Its standard output would mix into headless event lines; its errors go where ours do.
    p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p->setStandardOutputFile(QProcess::nullDevice());
    p->setStandardInputFile(QProcess::nullDevice());
    p->setChildProcessModifier([] { ::setpgid(0, 0); });
    processes_.push_back(std::move(owned));
    auto* limit = new QTimer(p);
    limit->setSingleShot(true);
    QObject::connect(limit, &QTimer::timeout, p, [this, p] {
        p->setProperty("brenlowKilled", true);
        endGroup(*p);
    });
    QObject::connect(p, &QProcess::errorOccurred, p, [this, p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart) {
            finished(p, "cannot be started: " + p->errorString().toStdString());
        }
    });
    QObject::connect(p, &QProcess::finished, p, [this, p](int code, QProcess::ExitStatus status) {
        if (p->property("brenlowKilled").toBool()) {
            finished(p, "was stopped after " + std::to_string(timeLimitMs_ / 1000) + " s");
        } else if (status == QProcess::CrashExit) {
            finished(p, "ended abnormally");
        } else if (code != 0) {
            finished(p, "ended with status " + std::to_string(code));
        } else {
            finished(p, "");
        }
    });
    limit->start(timeLimitMs_);
    p->start(QString::fromStdString(program_), args);
}

void AlertCommand::finished(QProcess* process, const std::string& failure) {
    if (failure.empty()) {
        failureReported_ = false;
    } else {
        failed("the alert command " + program_ + " " + failure);
    }
    for (auto it = processes_.begin(); it != processes_.end(); ++it) {
        if (it->get() == process) {
            // Not inside its own signal.
            it->release()->deleteLater();
            processes_.erase(it);
            break;
        }
    }
}

void AlertCommand::failed(const std::string& why) {
    if (failureReported_) {
        return;
    }
    failureReported_ = true;
    report_(why + "; further failures are not told until it succeeds");
}

}  // namespace brenlow
