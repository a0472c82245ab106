#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace brenlow {

// The machine's zone for one test: a POSIX rule, so no zone files are needed.
inline constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

struct ScopedZone {
    explicit ScopedZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) {
            saved = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ScopedZone() {
        if (saved) {
            ::setenv("TZ", saved->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }
    ScopedZone(const ScopedZone&) = delete;
    ScopedZone& operator=(const ScopedZone&) = delete;
    std::optional<std::string> saved;
};

}  // namespace brenlow
