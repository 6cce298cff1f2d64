/*
 * Groups POSIX and libsodium helpers for the update tests. `TempDir` makes a unique folder with
 * mkdtemp and removes the whole tree when it is destroyed. `run_program` forks and execs without a
 * shell, sends the child's standard streams to /dev/null and reports only a clean zero exit. The
 * file helpers read and write in binary mode. The Base64 pair uses libsodium's original, padded
 * variant.
 */
#include "update_support/programs.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace zr::update::testing {

TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "zr-update-test-XXXXXX").string();
    // `mkdtemp` replaces the XXXXXX in place inside the string's buffer, which is why it gets
    // `data()` and why `path_` is taken from the pattern afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Uses the `error_code` overload, so a failed removal cannot throw from the destructor.
    std::filesystem::remove_all(path_, ignored);
}

bool run_program(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    for (const auto& arg : argv) {
        args.push_back(const_cast<char*>(arg.c_str()));  // NOLINT: execvp's signature
    }
    // `execvp` needs the argument array to end with a null pointer.
    args.push_back(nullptr);
    pid_t child = fork();
    if (child == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp(args[0], args.data());
        // Reached only when exec fails. `_exit` skips the parent's copied exit handlers and
        // buffers, and the 127 makes the parent return false.
        _exit(127);
    }
    int status = 0;
    // A failed fork or a failed wait both count as failure.
    if (child < 0 || waitpid(child, &status, 0) != child) {
        return false;
    }
    // A child killed by a signal also gives false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    std::ofstream out(path, std::ios::binary);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

std::string base64_encode(std::string_view bytes) {
    // The encoded length includes the terminating NUL, which is then cut off below.
    std::string text(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(),
                      reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                      sodium_base64_VARIANT_ORIGINAL);
    text.resize(text.size() - 1);  // the terminating NUL
    return text;
}

std::string base64_decode(std::string_view text) {
    // Decoded bytes are never more than the input characters, so the input size is enough for the
    // buffer; `length` gets the real size.
    std::string bytes(text.size(), '\0');
    std::size_t length = 0;
    // With no ignore set and no end pointer, the whole text has to be valid Base64, so stray
    // whitespace or newlines make it throw.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(),
                          text.size(), nullptr, &length, nullptr,
                          sodium_base64_VARIANT_ORIGINAL) != 0) {
        throw std::runtime_error("invalid Base64 in a test fixture");
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace zr::update::testing
