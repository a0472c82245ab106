/*
 * Joins the numeric macros BRENLOW_VERSION_MAJOR and BRENLOW_VERSION_MINOR with a dot.
 */
#include "app/version.h"

namespace brenlow {

std::string programVersionText() {
    return std::to_string(BRENLOW_VERSION_MAJOR) + "." + std::to_string(BRENLOW_VERSION_MINOR);
}

}  // namespace brenlow
