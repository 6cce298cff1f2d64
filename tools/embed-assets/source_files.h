#pragma once
// The files that become the asset table, read from a web root and a list of overrides.

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zr::embed {

struct SourceFile {
    std::string key;    // "/" + path below the root, "/" between folders
    std::string bytes;  // the file's content
};

struct SourceOptions {
    std::optional<std::filesystem::path> root;
    // Files embedded at a key of their choosing; they replace a root file of the same key.
    std::vector<std::pair<std::string, std::filesystem::path>> overrides;
    std::vector<std::string> excluded_names;  // file names left out in every folder
    std::vector<std::string> excluded_keys;
};

// Every file of the root and every override, sorted by key (byte order). Throws
// std::runtime_error when a file cannot be read or a key is malformed.
std::vector<SourceFile> collect_sources(const SourceOptions& options);

// The key of `file` below `root`.
std::string key_for(const std::filesystem::path& root, const std::filesystem::path& file);

}  // namespace zr::embed
