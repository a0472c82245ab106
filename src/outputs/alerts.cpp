/*
 * Decides which receptions and openings deserve an alert and words the alerts. AlertRule filters
 * each event, fills an AlertFacts and hands it to raise_; the free functions turn such facts into
 * command arguments, a title or a body. Receptions and openings share the tables behind allowed(),
 * so an opening uses up part of the same hourly allowance as ships do.
 */
#include "outputs/alerts.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "settings/basic_text.h"
#include "settings/settings_table.h"

namespace brenlow {
namespace {

constexpr std::chrono::hours kHour{1};

// Both steps round down, so 23:59:59.9 prints as 23:59:59 and stays on its own date.
std::string timeText(LocalTime t) {
    const auto day = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss hms{std::chrono::floor<std::chrono::seconds>(t - day)};
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", int(ymd.year()),
                  unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                  int(hms.minutes().count()), int(hms.seconds().count()));
    return text;
}

}  // namespace

std::vector<std::string> alertArguments(const AlertFacts& f) {
    return {
        f.mmsi,          f.name, f.locator, std::to_string(f.km), std::to_string(f.bearingDegrees),
        timeText(f.time)};
}

std::string alertTitle(const AlertFacts& f) {
    switch (f.cause) {
        case AlertFacts::Cause::kBestOfDay:
            return "Brenlow: best DX of the day";
        case AlertFacts::Cause::kOpening:
            return "Brenlow: band opening";
        case AlertFacts::Cause::kSpotted:
            break;
    }
    return "Brenlow: DX spotted";
}

std::string alertBody(const AlertFacts& f) {
    if (f.cause == AlertFacts::Cause::kOpening) {
        return f.name + ", " + timeText(f.time);
    }
    std::string body = f.mmsi;
    if (!f.name.empty()) {
        body += " " + f.name;
    }
    return body + " in " + f.locator + ", " + std::to_string(f.km) + " km at " +
           std::to_string(f.bearingDegrees) + "\xC2\xB0, " + timeText(f.time);
}

void AlertRule::reception(const ReceptionEvent& e) {
    const DxDecision& d = e.decision;
    // An alert distance of 0 or less turns off reception alerts only; opening() does not look at
    // it.
    if (alertKm_ <= 0 || !e.position() || !e.measured) {
        return;
    }
    const auto today = std::chrono::floor<std::chrono::days>(e.time);
    // Any change of date, backward too, starts a new day's best.
    if (today != day_) {
        day_ = today;
        dayBest_ = {};
    }
    const Reception& r = d.reception;
    const SpotOutcome* spot = e.spot;
    const bool spotted = d.spotDue() && spot != nullptr && spot->counted && spot->handedToSocket;
    // Confirmed as the records count it: near enough to be no DX, a run's record, or spotted.
    const bool confirmed = d.outcome == DxOutcome::kNearby || d.records.bestConfirmed || spotted;
    const int32_t km = r.distanceKm;
    // The day's best is beaten only by a farther one: an equal one raises no second alert.
    const bool bestOfDay = confirmed && dayBest_.take(km, RecordTies::kKeep);
    // The order matters: allowed() comes last because a yes from it is recorded as an alert. The
    // day's best was already taken above, so with a limit of 500 km a confirmed 400 km counts as
    // the best without raising anything.
    if (km < alertKm_ || !(spotted || bestOfDay) || !allowed(r.mmsi, e.time)) {
        return;
    }
    AlertFacts facts;
    // A reception that is both spotted and the day's best is told as spotted.
    facts.cause = spotted ? AlertFacts::Cause::kSpotted : AlertFacts::Cause::kBestOfDay;
    facts.mmsi = r.mmsiText;
    facts.name = Trim(e.name);
    facts.locator = r.shipLocator;
    facts.km = km;
    // The remainder is needed after rounding: 359.6 rounds to 360, which must read 0.
    facts.bearingDegrees = static_cast<int32_t>(std::lround(e.bearing)) % 360;
    facts.time = e.time;
    raise_(facts);
}

void AlertRule::opening(const OpeningEvent& e) {
    // Sectors take keys no ship has.
    if (!onOpenings_ || !e.started || !allowed(-1 - e.sector, e.time)) {
        return;
    }
    AlertFacts facts;
    facts.cause = AlertFacts::Cause::kOpening;
    facts.name = "OPENING " + openingText(e);
    facts.km = e.km;
    // Half of a 10-degree sector is added to its starting bearing: 350 gives 355.
    facts.bearingDegrees = (e.sector + 5) % 360;
    facts.time = e.time;
    raise_(facts);
}

// A sliding hour: an alert counts against the limits for the 60 minutes after it.
bool AlertRule::allowed(int32_t mmsi, LocalTime now) {
    // Times are appended as alerts pass, so the oldest stand in front and the loop can stop at the
    // first one still within the hour.
    while (!recent_.empty() && now - recent_.front() >= kHour) {
        recent_.pop_front();
    }
    const auto ship = lastPerShip_.find(mmsi);
    const bool shipQuiet = ship == lastPerShip_.end() || now - ship->second >= kHour;
    // A refusal touches neither table, so repeated attempts do not lengthen a ship's quiet hour.
    if (!shipQuiet || recent_.size() >= kLimitPerHour) {
        ++suppressed_;
        return false;
    }
    recent_.push_back(now);
    lastPerShip_[mmsi] = now;
    // Entries an hour old no longer hold anything back, so dropping them changes no answer; the
    // size test spares the full sweep on most calls.
    if (lastPerShip_.size() > 1000) {
        std::erase_if(lastPerShip_, [now](const auto& e) { return now - e.second >= kHour; });
    }
    return true;
}

}  // namespace brenlow
