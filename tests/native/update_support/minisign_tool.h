#pragma once
// The real minisign program: a key pair of its own and signatures made with it.

#include <optional>
#include <string>

#include "update_support/programs.h"

namespace zr::update::testing {

struct SignOptions {
    bool legacy = false;                         // -l: sign the bytes, not their digest
    std::optional<std::string> trusted_comment;  // -t; minisign's own comment otherwise
};

class MinisignTool {
  public:
    MinisignTool();  // generates a key pair without a password

    // Base64 of the public key file, as the updater settings carry it.
    const std::string& public_key() const { return public_key_; }
    // Base64 of the signature file, as a manifest carries it.
    std::string sign(std::string_view bytes, const SignOptions& options = {}) const;

  private:
    TempDir dir_;
    std::string public_key_;
    mutable int signed_ = 0;
};

// Two key pairs, each made once per test program.
const MinisignTool& test_key();
const MinisignTool& other_test_key();

// Replaces line `index` (0-based) of the text inside a Base64 minisign text.
std::string replace_line(const std::string& base64_text, std::size_t index,
                         const std::string& line);
std::string line_of(const std::string& base64_text, std::size_t index);

}  // namespace zr::update::testing
