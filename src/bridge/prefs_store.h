#pragma once
// The preferences store: a map of texts kept in memory and mirrored to prefs.json, which is
// replaced whole through prefs.tmp on every change, under an advisory lock on prefs.lock that
// every instance of the program takes for its save where the file system gives locks.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/durable_file.h"
#include "shell/guarded.h"
#include "shell/result.h"

namespace zr::bridge {

namespace shell = platform::shell;

using PrefsMap = std::unordered_map<std::string, std::string>;

// The text of prefs.json as a map; anything but a UTF-8 JSON object of strings (a byte-order
// mark included) gives an empty map, also a value that is not a string and that a repeated key
// replaces later. Among strings a repeated key keeps its last value.
PrefsMap parse_prefs(std::string_view text);

// The written form: "{}" when empty, else one "  key: value" entry a line.
std::string serialise_prefs(const PrefsMap& values);

class Prefs {
  public:
    Prefs(std::filesystem::path path, PrefsMap values, LockTries lock_tries = {});

    const std::filesystem::path& path() const { return path_; }

    std::optional<std::string> get(const std::string& key);
    // Keeps the value in memory and rewrites the file. The save fails when another program
    // holds prefs.lock past lock_wait_bound, and, once a save has given up on it, at once while
    // it still holds it; otherwise with the system's description of a failed lock, write or
    // rename. The value stays in memory either way; the next save that gets the lock writes it.
    shell::Status set(const std::string& key, const std::string& value);

  private:
    struct State {
        PrefsMap values;
        // Whether the last save gave up on prefs.lock held by another program.
        bool gave_up_on_lock = false;
    };

    // The file beside prefs.json with the same name and this extension.
    std::filesystem::path sibling(const char* extension) const;

    std::filesystem::path path_;
    LockTries lock_tries_;
    shell::Guarded<State> state_;
};

struct PrefsFile {
    std::filesystem::path path;
    PrefsMap values;
};

// Creates `folder` with its parents and reads folder/prefs.json. Fails only when the folder
// cannot be created; an unreadable or malformed file gives an empty map.
shell::Result<PrefsFile> open_prefs_file(const std::filesystem::path& folder);

}  // namespace zr::bridge
