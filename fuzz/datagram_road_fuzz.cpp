// Datagrams down the whole road of the window (intake, HANDLE_MESSAGE, PARSE_MESSAGE, records,
// checks, SendSpot into a fake socket) with tracing on into a sink that checks each line, on a
// clock that the input moves, backwards too, and with settings the input changes.
//
// The input is a list of lines, each a command:
//   D<text>   one datagram: <text> + CR LF        d<text>  one datagram: <text> as it is
//   T<secs>   move the clock (may be negative)     W        a watchdog tick
//   L<text>   the station locator, as it stands    M<digit> minimum distance entry
//   Q<digit>  frequency entry                      P        flip "Allow repeaters"
//   X         flip tracing                         F        delete the data folder
//   E         flip a failing spot socket           R/S/B    reset DX, reset spots, best DX
#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "platform/clock.h"
#include "receiver/sentence_handler.h"
#include "station/station.h"
#include "support/fakes.h"

namespace {

using namespace brenlow;

constexpr const char* kBase = "/home/op/.config";
constexpr const char* kFolder = "/home/op/.config/Brenlow";
constexpr const char* kIni = "/home/op/.config/Brenlow/config.ini";
constexpr const char* kTrace = "/home/op/.config/Brenlow/Trace.txt";
constexpr std::size_t kPaneBound = 20000;

// The trace is only a sink here: its lines are checked as they come and then dropped, so an
// input does not pay for a text that grows with every datagram.
class RoadFileSystem : public FakeFileSystem {
  public:
    AppendResult appendToFile(const std::string& path, std::string_view data) override {
        if (path != kTrace) {
            return FakeFileSystem::appendToFile(path, data);
        }
        if (!directories.count(kFolder)) {
            return AppendResult::FolderMissing;
        }
        check(data.size() >= 2 && data.substr(data.size() - 2) == "\r\n",
              "trace line ends in CR LF");
        return AppendResult::Ok;
    }
};

struct Road {
    ManualClock clock{makeLocalTime(2024, 5, 1, 10, 0, 0)};
    RoadFileSystem fs;
    FakeReceiveSocket winsock1;
    FakeSpotSocket winsock2;
    FakeDialogs dialogs;
    FakeShell shell;
    Station station{Form1Services{clock, fs, winsock1, winsock2, dialogs, shell,
                                  [this](int ms, const std::function<void()>& resume) {
                                      clock.advance(std::chrono::milliseconds(ms));
                                      resume();
                                  },
                                  kBase}};
    Form1& form = station.form();

    Road() {
        fs.directories.insert(kFolder);
        fs.files[kIni] =
            "[OPTIONS]\r\nUdpPort=4158\r\nMonitorOnStarup=1\r\nTrace=1\r\nMyStationId=STN01\r\n"
            "MyLocator=JM19HN\r\nMyQRG=2\r\nMinDistance=300\r\nAllowRepeaters=0\r\n";
        form.Form_Load();
    }

    std::size_t longestDatagram = 0;

    void datagram(std::string_view text) {
        longestDatagram = std::max(longestDatagram, text.size());
        station.receive(text);
        check(form.TBLog.text().size() <= kPaneBound + text.size() + 2, "TBLog bound");
        check(form.TBDX.text().size() <= kPaneBound + 200, "TBDX bound");
        check(form.TBSpots.text().size() <= kPaneBound + 200, "TBSpots bound");
        // A message is at most two sentences: what is held never outgrows two datagrams, or
        // the bound on joins.
        check(form.currentPayload.size() <= std::max(2 * longestDatagram, kMaxJoinedPayload),
              "currentPayload bound");
        for (const std::string& spot : winsock2.sent) {
            check(spot.rfind("AIS|", 0) == 0, "spot starts with AIS|");
        }
        winsock2.sent.clear();
    }

    void command(std::string_view line) {
        const char op = line.front();
        const std::string_view arg = line.substr(1);
        switch (op) {
            case 'D':
                datagram(std::string(arg) + "\r\n");
                break;
            case 'd':
                datagram(arg);
                break;
            case 'T': {
                long seconds = 0;
                std::from_chars(arg.data(), arg.data() + arg.size(), seconds);
                // Up to about ten years either way; enough to cross every boundary.
                seconds %= 400'000'000L;
                clock.advance(std::chrono::seconds(seconds));
                break;
            }
            case 'W':
                form.TimerRX_Timer();
                break;
            case 'L':
                form.TBLocator.setText(std::string(arg.substr(0, 16)));
                break;
            case 'M':
                if (!arg.empty()) {
                    form.CBDistance.setListIndex(static_cast<unsigned char>(arg[0]) % 11);
                }
                break;
            case 'Q':
                if (!arg.empty()) {
                    form.CBQRG.setListIndex(static_cast<unsigned char>(arg[0]) % 4 - 1);
                }
                break;
            case 'P':
                form.CBRepeaters.setValue(form.CBRepeaters.checked() ? 0 : 1);
                break;
            case 'X':
                form.CBTrace.setValue(form.CBTrace.checked() ? 0 : 1);
                break;
            case 'F':
                fs.directories.erase(kFolder);
                break;
            case 'E':
                winsock2.sendError =
                    winsock2.sendError
                        ? std::nullopt
                        : std::optional<SocketError>(SocketError{10065, "No route to host"});
                break;
            case 'R':
                form.CBResetDx_Click();
                break;
            case 'S':
                form.CBResetSpots_Click();
                break;
            case 'B':
                form.LBestDX_Click();
                dialogs.shown.clear();
                break;
            default:
                break;
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Road road;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        const std::size_t end = input.find('\n');
        const std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (!line.empty()) {
            road.command(line);
        }
    }
    return 0;
}
