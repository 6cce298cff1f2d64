#pragma once
// Small helpers of the update tests: a temporary folder, running a real program, Base64.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "update/result.h"

namespace zr::update::testing {

// A fresh folder below the system's temporary folder, removed with everything in it.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Runs the program with its arguments (no shell), output discarded; true when it exits 0.
bool run_program(const std::vector<std::string>& argv);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view text);

std::string base64_encode(std::string_view bytes);
std::string base64_decode(std::string_view text);

inline Bytes bytes_of(std::string_view text) {
    return Bytes(text.begin(), text.end());
}

}  // namespace zr::update::testing
