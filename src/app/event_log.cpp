#include "app/event_log.h"

#include <utility>

#include "app/event_text.h"
#include "app/form1.h"

namespace brenlow {
namespace {

constexpr std::string_view kLineBreak = "\r\n";

void writeEvent(std::ostream& out, std::string_view tag, std::string_view text) {
    std::string scratch;
    text = escapeControlBytes(text, scratch);
    out.write(tag.data(), static_cast<std::streamsize>(tag.size()));
    out.put('\t');
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.put('\n');
}

// A pane's new line arrives as CR LF + text; anything else appended is a mark.
bool isNewLine(std::string_view appended) {
    return appended.starts_with(kLineBreak);
}

template <class F, class... Args>
void handOn(const F& f, Args&&... args) {
    if (f) {
        f(std::forward<Args>(args)...);
    }
}

}  // namespace

EventLog::EventLog(Form1& form, std::ostream& out, bool raw)
    : form_(form), out_(out), lastCount_(form.LNumSpots.caption()) {
    prevLogAppended_ = std::move(form.TBLog.appended);
    prevDxAppended_ = std::move(form.TBDX.appended);
    prevSpotsAppended_ = std::move(form.TBSpots.appended);
    prevBestChanged_ = std::move(form.LBestDX.changed);
    prevCountChanged_ = std::move(form.LNumSpots.changed);
    prevDataArrivalDone_ = std::move(form.dataArrivalDone);

    form.TBLog.appended = [this, raw](std::string_view s) {
        if (raw && isNewLine(s)) {
            print("RAW", s.substr(kLineBreak.size()));
        }
        handOn(prevLogAppended_, s);
    };
    form.TBDX.appended = [this](std::string_view s) {
        if (isNewLine(s)) {
            endOfDatagram();
            pendingDx_.assign(s.substr(kLineBreak.size()));
            hasPendingDx_ = true;
        } else if (hasPendingDx_) {
            pendingDx_.append(s);
        }
        handOn(prevDxAppended_, s);
    };
    form.TBSpots.appended = [this](std::string_view s) {
        if (isNewLine(s)) {
            print("SPOTS", s.substr(kLineBreak.size()));
        }
        handOn(prevSpotsAppended_, s);
    };
    form.LBestDX.changed = [this] {
        print("BEST", form_.LBestDX.caption());
        handOn(prevBestChanged_);
    };
    form.LNumSpots.changed = [this] {
        if (form_.LNumSpots.caption() != lastCount_) {
            lastCount_ = form_.LNumSpots.caption();
            print("COUNT", lastCount_);
        }
        handOn(prevCountChanged_);
    };
    form.dataArrivalDone = [this] {
        endOfDatagram();
        handOn(prevDataArrivalDone_);
    };
}

EventLog::~EventLog() {
    endOfDatagram();
    form_.TBLog.appended = std::move(prevLogAppended_);
    form_.TBDX.appended = std::move(prevDxAppended_);
    form_.TBSpots.appended = std::move(prevSpotsAppended_);
    form_.LBestDX.changed = std::move(prevBestChanged_);
    form_.LNumSpots.changed = std::move(prevCountChanged_);
    form_.dataArrivalDone = std::move(prevDataArrivalDone_);
}

void EventLog::print(std::string_view tag, std::string_view text) {
    writeEvent(out_, tag, text);
}

void EventLog::endOfDatagram() {
    if (hasPendingDx_) {
        hasPendingDx_ = false;
        print("DX", pendingDx_);
    }
}

std::optional<SocketError> SpotEventSocket::SendData(std::string_view text) {
    writeEvent(out_, "SPOT", text);
    return inner_.SendData(text);
}

}  // namespace brenlow
