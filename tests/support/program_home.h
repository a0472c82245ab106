#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace brenlow::testing {

// A home of its own for a started program: its data folder ($XDG_CONFIG_HOME/Brenlow) and a
// private runtime folder, removed again with it.
class ProgramHome {
  public:
    // False when no temporary folder could be made.
    bool make() {
        char pattern[] = "/tmp/brenlow-e2e-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) {
            return false;
        }
        path_ = pattern;
        std::filesystem::create_directories(path_ + "/config/Brenlow");
        std::filesystem::create_directories(path_ + "/runtime");
        ::chmod((path_ + "/runtime").c_str(), 0700);
        return true;
    }
    ~ProgramHome() {
        if (!path_.empty()) {
            std::filesystem::remove_all(path_);
        }
    }

    const std::string& path() const { return path_; }
    std::string folder() const { return path_ + "/config/Brenlow"; }
    // The environment that points the program at this home.
    std::vector<std::string> environment() const {
        return {"XDG_CONFIG_HOME=" + path_ + "/config", "XDG_RUNTIME_DIR=" + path_ + "/runtime",
                "LC_ALL=C"};
    }

  private:
    std::string path_;
};

}  // namespace brenlow::testing
