// Hostile preferences files: reading one never crashes, and what the store writes of the map it
// read reads back as the same map.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "bridge/prefs_store.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    zr::bridge::PrefsMap values = zr::bridge::parse_prefs(text);
    if (zr::bridge::parse_prefs(zr::bridge::serialise_prefs(values)) != values) {
        std::abort();
    }
    return 0;
}
