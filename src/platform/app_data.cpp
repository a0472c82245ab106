/*
 * Finds the per-user base folder from the environment, with the account database as a fallback,
 * and creates it. appDataBase gathers the inputs and touches the system, while appDataBaseFrom
 * makes the choice from its arguments alone.
 */
#include "platform/app_data.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace brenlow {
namespace {

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string withoutTrailingSlash(std::string path) {
    // A path of "/" becomes empty, so adding "/.config" to it still gives "/.config".
    while (!path.empty() && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Like "mkdir -p"; failures are left for start-up to meet (it goes on without a store).
void createFolders(const std::string& path) {
    // Starting at 1 skips the leading slash: "/home/a" makes "/home", then the full path once no
    // slash is left.
    for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos) {
            return;
        }
    }
}

}  // namespace

std::string appDataBaseFrom(const char* xdgConfigHome, const char* home, const char* accountHome) {
    // Relative values are ignored, as the XDG rules ask.
    if (isAbsolute(xdgConfigHome)) {
        return withoutTrailingSlash(xdgConfigHome);
    }
    for (const char* base : {home, accountHome}) {
        if (isAbsolute(base)) {
            return withoutTrailingSlash(base) + "/.config";
        }
    }
    return ".";
}

std::string appDataBase() {
    const char* xdgConfigHome = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    const char* accountHome = nullptr;
    // The account database is asked only when neither variable is usable; pw_dir points into
    // storage of the library, so it is used before any further look-up.
    if (!isAbsolute(xdgConfigHome) && !isAbsolute(home)) {
        if (const passwd* pw = ::getpwuid(::getuid())) {
            accountHome = pw->pw_dir;
        }
    }
    std::string base = appDataBaseFrom(xdgConfigHome, home, accountHome);
    createFolders(base);
    return base;
}

}  // namespace brenlow
