#pragma once

#include <string>

namespace brenlow {

// "1.0": major and minor, as every program's --version, the caption and the spots show it.
std::string programVersionText();

}  // namespace brenlow
