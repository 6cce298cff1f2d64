/*
 * Locates fixtures under the ZR_FIXTURE_DIR set at build time and reads a whole file as bytes into
 * a string.
 */
#pragma once
// Reading the fixture files that the tests compare against.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace zr::testing {

inline std::filesystem::path fixture_path(const std::filesystem::path& relative) {
    return std::filesystem::path(ZR_FIXTURE_DIR) / relative;
}

inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file throws instead of returning an empty string, so a test cannot
    // mistake it for empty content.
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string read_fixture(const std::filesystem::path& relative) {
    return read_file(fixture_path(relative));
}

}  // namespace zr::testing
