/*
 * Drives the `minisign` command line. The constructor generates a key pair without a password in
 * the tool's own temporary folder, and `sign` writes each payload to a new file there and returns
 * the Base64 of the signature file. `test_key` and `other_test_key` hold two separate key pairs
 * for the whole process. `replace_line` and `line_of` decode such Base64 text to edit or read one
 * line, then encode it again.
 */
#include "update_support/minisign_tool.h"

#include <sstream>
#include <stdexcept>
#include <vector>

namespace zr::update::testing {
namespace {

// Splits on '\n' with `getline`: a final newline adds no empty element, and a '\r' stays part of
// its line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        result.push_back(line);
    }
    return result;
}

}  // namespace

MinisignTool::MinisignTool() {
    auto pub = dir_.path() / "key.pub";
    auto sec = dir_.path() / "key.sec";
    if (!run_program({"minisign", "-G", "-W", "-p", pub.string(), "-s", sec.string()})) {
        throw std::runtime_error("minisign -G failed");
    }
    public_key_ = base64_encode(read_file(pub));
}

std::string MinisignTool::sign(std::string_view bytes, const SignOptions& options) const {
    // The counter is `mutable` so that the const `sign` still gives each call its own file names,
    // such as payload1 and then payload2.
    auto file = dir_.path() / ("payload" + std::to_string(++signed_));
    auto sig = dir_.path() / (file.filename().string() + ".minisig");
    write_file(file, bytes);
    std::vector<std::string> argv{
        "minisign", "-S",          "-s", (dir_.path() / "key.sec").string(),
        "-m",       file.string(), "-x", sig.string()};
    if (options.legacy) {
        argv.emplace_back("-l");
    }
    if (options.trusted_comment) {
        // `-t` makes minisign use the given trusted comment instead of its own.
        argv.insert(argv.end(), {"-t", *options.trusted_comment});
    }
    if (!run_program(argv)) {
        throw std::runtime_error("minisign -S failed");
    }
    return base64_encode(read_file(sig));
}

const MinisignTool& test_key() {
    static const MinisignTool tool;
    return tool;
}

const MinisignTool& other_test_key() {
    static const MinisignTool tool;
    return tool;
}

std::string replace_line(const std::string& base64_text, std::size_t index,
                         const std::string& line) {
    auto all = lines(base64_decode(base64_text));
    // `at` throws `std::out_of_range` for an index past the last line.
    all.at(index) = line;
    std::string text;
    for (const auto& each : all) {
        // Every line, the last one included, is written back with a newline.
        text += each + "\n";
    }
    return base64_encode(text);
}

std::string line_of(const std::string& base64_text, std::size_t index) {
    return lines(base64_decode(base64_text)).at(index);
}

}  // namespace zr::update::testing
