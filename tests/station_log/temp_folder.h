#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace brenlow {

// A folder of its own for one test, removed with everything in it afterwards.
struct TempFolder {
    TempFolder() {
        char pattern[] = "/tmp/brenlow-log-XXXXXX";
        path = ::mkdtemp(pattern) != nullptr ? pattern : "/tmp";
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }
    std::string path;
};

}  // namespace brenlow
