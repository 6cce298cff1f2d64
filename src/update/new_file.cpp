/*
 * Creates a file that must not exist yet, writes a byte span into it and closes it. Each failure
 * names the action, the path and the system's reason. A move hands over the single descriptor and
 * leaves -1 behind, and close() clears it before closing, so the destructor never closes it twice.
 * write_new_file runs create, write and close in that order.
 */
#include "update/new_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace zr::update {
namespace {

Error file_error(const char* action, const std::filesystem::path& path, int error) {
    return make_error(std::string("cannot ") + action + " " + path.string() + ": " +
                      std::strerror(error));
}

}  // namespace

Result<NewFile> NewFile::create(const std::filesystem::path& path) {
    // O_EXCL fails when anything already exists at the path, and O_NOFOLLOW refuses a final
    // symbolic link, so an existing file is never written through.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        return file_error("create", path, errno);
    }
    return NewFile(fd, path);
}

NewFile::~NewFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

NewFile::NewFile(NewFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

NewFile& NewFile::operator=(NewFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

Status NewFile::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        // An interrupted call that wrote nothing is simply retried.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        // A zero return with bytes still left would loop for ever, so it is reported as EIO.
        if (written <= 0) {
            return file_error("write", path_, written < 0 ? errno : EIO);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

Status NewFile::close() {
    int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0) {
        return file_error("close", path_, errno);
    }
    return {};
}

Status write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    auto file = NewFile::create(path);
    if (!file) {
        return file.error();
    }
    if (auto status = file.value().write(bytes); !status) {
        return status;
    }
    return file.value().close();
}

}  // namespace zr::update
