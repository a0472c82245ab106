#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ais/cls_ais.h"
#include "outputs/json_writer.h"

namespace brenlow {

// One decoded message as a compact JSON object without line end: MMSI, MESSAGECODE, REPCODE
// and exactly the properties that the message's type sets, in the decoder's declaration
// order. `payload` is the one just decoded; it tells the two parts of message 24 apart.
void appendDecodedJson(std::string& out, const cls_AIS& decoder, std::string_view payload);

}  // namespace brenlow
