#pragma once
// A file created for writing that did not exist before and is not reached through a link.

#include <filesystem>
#include <span>

#include "update/result.h"

namespace zr::update {

class NewFile {
  public:
    static Result<NewFile> create(const std::filesystem::path& path);
    ~NewFile();
    NewFile(NewFile&& other) noexcept;
    NewFile& operator=(NewFile&& other) noexcept;
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    Status write(std::span<const std::uint8_t> bytes);
    // Closes the file; a failed close means the bytes may not all be on disk.
    Status close();

  private:
    NewFile(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

// Writes bytes into a new file at path.
Status write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace zr::update
