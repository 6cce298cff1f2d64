#pragma once
// Small files the native tests read from tests/fixtures.

#include <fstream>
#include <iterator>
#include <string>

namespace zr::testing {

inline std::string read_fixture(const std::string& name) {
    std::ifstream file(std::string(ZR_TEST_FIXTURES) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace zr::testing
