#pragma once

#include <string>

namespace brenlow {

// The per-user application-data base folder, without a trailing "/": $XDG_CONFIG_HOME when
// it holds an absolute path, else $HOME/.config, else the home folder of the user's account
// + "/.config"; failing all of these, the current folder. The folder is created (with its
// parents, private to the user) when missing, since start-up makes only the one level below
// it.
std::string appDataBase();

// The same rule over given values (nullptr for unset), so it can be tested.
std::string appDataBaseFrom(const char* xdgConfigHome, const char* home, const char* accountHome);

}  // namespace brenlow
