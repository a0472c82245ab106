#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/form1.h"
#include "outputs/event_log.h"
#include "platform/clock.h"
#include "settings/settings_store.h"
#include "station/station.h"
#include "support/fakes.h"

namespace brenlow {

// Message boxes that can look at the window while they are open.
class WatchingDialogs : public FakeDialogs {
  public:
    std::function<void()> onShow;
    void MsgBox(std::string_view text) override {
        if (onShow) {
            onShow();
        }
        FakeDialogs::MsgBox(text);
    }
};

// A Form1 on fakes: a clock that only moves when told, an in-memory file system, sockets
// and dialogs that record, and a pause that moves the clock instead of blocking.
struct Form1Harness {
    static constexpr const char* kBase = "/home/op/.config";
    static constexpr const char* kFolder = "/home/op/.config/Brenlow";
    static constexpr const char* kIni = "/home/op/.config/Brenlow/config.ini";
    static constexpr const char* kTrace = "/home/op/.config/Brenlow/Trace.txt";

    struct Pause {
        int ms;
        bool socketBound;
    };

    explicit Form1Harness(FakeFileSystem& files) : fs(files) {}

    ManualClock clock{makeLocalTime(2024, 5, 1, 10, 0, 0)};
    FakeFileSystem& fs;
    FakeReceiveSocket winsock1;
    FakeSpotSocket winsock2;
    WatchingDialogs dialogs;
    FakeShell shell;
    std::vector<Pause> pauses;
    Station station{Form1Services{clock, fs, winsock1, winsock2, dialogs, shell,
                                  [this](int ms, const std::function<void()>& resume) {
                                      pauses.push_back({ms, winsock1.bound});
                                      clock.advance(std::chrono::milliseconds(ms));
                                      resume();
                                  },
                                  kBase}};
    Form1& form = station.form();

    // Puts a config.ini in place as a user or an earlier run left it.
    void storeIni(std::string text) {
        fs.directories.insert(kFolder);
        fs.files[kIni] = std::move(text);
    }
    std::string ini() { return fs.files.count(kIni) ? fs.files[kIni] : std::string(); }
    std::optional<std::string> stored(const char* key) {
        return profileLookup(ini(), kSettingsSection, key);
    }
    std::string traceText() { return fs.files.count(kTrace) ? fs.files[kTrace] : std::string(); }
};

// Event lines of a form, printed for as long as this lives.
struct AttachedEventLog {
    AttachedEventLog(Form1& f, std::ostream& out, bool raw,
                     EventLog::Format format = EventLog::Format::kText)
        : form(f), log(f.services().clock, out, raw, format) {
        form.addObserver(log);
    }
    ~AttachedEventLog() { form.removeObserver(log); }
    AttachedEventLog(const AttachedEventLog&) = delete;
    AttachedEventLog& operator=(const AttachedEventLog&) = delete;

    Form1& form;
    EventLog log;
};

// The usual case: a harness that owns its file system.
struct OwnFiles {
    FakeFileSystem files;
};
struct Form1Fixture : OwnFiles, Form1Harness {
    Form1Fixture() : Form1Harness(files) {}
};

}  // namespace brenlow
