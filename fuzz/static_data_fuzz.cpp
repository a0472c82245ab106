// Whatever the radio or a stream hands the name reader, in whatever order and timing, it
// never crashes, never reads outside its input, and every name it gives is a plain
// upper-case text of at most 20 characters for a valid MMSI.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "receiver/static_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace brenlow;
    StaticDataReader reader([](int32_t mmsi, std::string_view name) {
        if (mmsi <= 0 || name.empty() || name.size() > 20) {
            std::abort();
        }
        for (char c : name) {
            if (c < ' ' || c > '_') {
                std::abort();
            }
        }
    });
    // Each 0x01 byte ends one read; the byte after it moves the clock on by that many
    // tenths of a second, so parts can come close together or too far apart.
    std::string_view input(reinterpret_cast<const char*>(data), size);
    LocalTime now{};
    while (!input.empty()) {
        const std::size_t end = input.find('\x01');
        reader.read(input.substr(0, end), now);
        if (end == std::string_view::npos || end + 1 >= input.size()) {
            break;
        }
        now += std::chrono::milliseconds(100 * static_cast<unsigned char>(input[end + 1]));
        input.remove_prefix(end + 2);
    }
    return 0;
}
