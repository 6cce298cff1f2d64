/*
 * Gathers the files to embed into one map keyed by asset key, so keys come out unique and in byte
 * order. Root files go in first, then overrides, which overwrite a root file with the same key.
 * The files are read only after the map is complete, in key order, into SourceFile values.
 */
#include "source_files.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>

namespace zr::embed {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path.string());
    }
    // Reads the whole file as binary. Checking bad() after the read catches an I/O error that the
    // open check cannot.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw std::runtime_error("cannot read " + path.string());
    }
    return bytes;
}

bool contains(const std::vector<std::string>& list, const std::string& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void add_root_files(const SourceOptions& options, std::map<std::string, fs::path>& files) {
    const fs::path& root = *options.root;
    if (!fs::is_directory(root)) {
        throw std::runtime_error("not a folder: " + root.string());
    }
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        // Directories and other non-regular entries are skipped, as is any file whose name is
        // excluded, in whatever folder it sits.
        if (!entry.is_regular_file() ||
            contains(options.excluded_names, entry.path().filename().string())) {
            continue;
        }
        std::string key = key_for(root, entry.path());
        // Key exclusion applies to root files only; overrides are added regardless.
        if (!contains(options.excluded_keys, key)) {
            files[std::move(key)] = entry.path();
        }
    }
}

}  // namespace

std::string key_for(const fs::path& root, const fs::path& file) {
    // For example, root web and file web/css/a.css give /css/a.css; generic_string uses / as the
    // separator on every platform.
    return "/" + file.lexically_relative(root).generic_string();
}

std::vector<SourceFile> collect_sources(const SourceOptions& options) {
    std::map<std::string, fs::path> files;  // ordered by key, byte for byte
    if (options.root) {
        add_root_files(options, files);
    }
    for (const auto& [key, path] : options.overrides) {
        // A key must start with / and have at least one more character, so / alone is rejected.
        if (key.size() < 2 || key.front() != '/') {
            throw std::runtime_error("an override key starts with \"/\": " + key);
        }
        files[key] = path;
    }
    std::vector<SourceFile> sources;
    sources.reserve(files.size());
    for (const auto& [key, path] : files) {
        sources.push_back(SourceFile{key, read_file(path)});
    }
    return sources;
}

}  // namespace zr::embed
