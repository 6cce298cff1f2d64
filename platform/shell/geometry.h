#pragma once

#include <cstdint>
#include <vector>

namespace platform::shell {

struct LogicalSize {
    double width = 0;
    double height = 0;
};

struct PhysicalSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct PhysicalPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// A rectangle on the screen, in physical pixels or, when `logical`, in logical pixels.
struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool logical = false;
};

struct MonitorRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
};

struct Rgba {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;
    std::uint8_t a = 0xFF;
};

// Decoded picture: rows of RGBA bytes, top to bottom.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

}  // namespace platform::shell
