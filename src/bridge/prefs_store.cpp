/*
 * Keeps preferences as a string map in memory under a lock and rewrites prefs.json whole on each
 * set. parse_prefs and serialise_prefs convert between the file text and the map. open_prefs_file
 * creates the folder and reads the starting map, which the Prefs constructor takes. A save writes
 * prefs.tmp and renames it over prefs.json while holding prefs.lock, all inside the in-memory
 * lock, so two sets in one process never interleave their writes.
 */
#include "bridge/prefs_store.h"

#include <fstream>
#include <iterator>
#include <system_error>

#include "bridge/durable_file.h"
#include "shell/json.h"

namespace zr::bridge {
namespace {

using platform::shell::Json;

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

// A JSON string as the file writes it; never throws, even on text that is not UTF-8.
std::string json_string(const std::string& text) {
    // The replace handler substitutes invalid UTF-8 instead of throwing. Indentation -1 writes the
    // string on one line.
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Reaching the end of the file is expected; only bad() marks a read error.
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

}  // namespace

PrefsMap parse_prefs(std::string_view text) {
    // A byte-order mark makes the whole file count as malformed, which gives an empty map.
    if (text.starts_with(byte_order_mark)) {
        return {};
    }
    // Each member's value is looked at as it is read: the parsed object keeps only the last
    // value of a repeated key.
    bool all_strings = true;
    // Depth-1 events are the members of the top-level object. For a member whose value is an
    // object or array, the check happens at its closing event. For {"a":1,"a":"x"} the parsed
    // object holds only "x", yet all_strings is false, so the map comes out empty.
    auto look_at_member = [&](int depth, Json::parse_event_t event, Json& value) {
        bool member_read = event == Json::parse_event_t::value ||
                           event == Json::parse_event_t::object_end ||
                           event == Json::parse_event_t::array_end;
        if (depth == 1 && member_read && !value.is_string()) {
            all_strings = false;
        }
        return true;
    };
    // With exceptions off, malformed text gives a discarded value. That value is not an object, so
    // the result is an empty map.
    Json parsed = Json::parse(text, look_at_member, false);
    if (!parsed.is_object() || !all_strings) {
        return {};
    }
    PrefsMap values;
    // get<std::string> cannot throw here, because every member was checked to be a string.
    for (auto& [key, value] : parsed.items()) {
        values.emplace(key, value.get<std::string>());
    }
    return values;
}

std::string serialise_prefs(const PrefsMap& values) {
    if (values.empty()) {
        return "{}";
    }
    std::string text = "{";
    const char* separator = "\n";
    // Entries follow the unordered map's iteration order, so the order of lines in the file is not
    // fixed.
    for (const auto& [key, value] : values) {
        text += separator;
        text += "  " + json_string(key) + ": " + json_string(value);
        separator = ",\n";
    }
    text += "\n}";
    return text;
}

Prefs::Prefs(std::filesystem::path path, PrefsMap values, LockTries lock_tries)
    : path_(std::move(path)),
      lock_tries_(std::move(lock_tries)),
      state_(State{std::move(values)}) {}

// replace_extension works on a copy, so path_ is unchanged; ".../prefs.json" with "lock" gives
// ".../prefs.lock".
std::filesystem::path Prefs::sibling(const char* extension) const {
    std::filesystem::path path = path_;
    return path.replace_extension(extension);
}

// The value is copied out while the lock is held.
std::optional<std::string> Prefs::get(const std::string& key) {
    return state_.with_lock([&](const State& state) -> std::optional<std::string> {
        auto it = state.values.find(key);
        if (it == state.values.end()) {
            return std::nullopt;
        }
        return it->second;
    });
}

shell::Status Prefs::set(const std::string& key, const std::string& value) {
    return state_.with_lock([&](State& state) -> shell::Status {
        // The value is stored before the save is tried, so it stays in memory even when the save
        // fails.
        state.values.insert_or_assign(key, value);
        // Another instance of the program may save at the same time: its removal of prefs.tmp
        // in the middle of this write would let this rename publish its file still empty.
        std::filesystem::path lock = sibling("lock");
        std::string busy =
            "cannot save the preferences: another program is saving them and holds " +
            lock.filename().string();
        // The temporary file is written and renamed only inside the file lock. A failed write
        // returns before the rename, so prefs.json is not replaced.
        return with_file_lock(
            lock, lock_tries_, busy, state.gave_up_on_lock, [&]() -> shell::Status {
                std::filesystem::path tmp = sibling("tmp");
                if (auto written = write_new_file_synced(tmp, serialise_prefs(state.values));
                    !written) {
                    return written;
                }
                return rename_synced(tmp, path_);
            });
    });
}

shell::Result<PrefsFile> open_prefs_file(const std::filesystem::path& folder) {
    std::error_code error;
    // create_directories succeeds when the folder already exists. The error_code form reports
    // failure without throwing.
    std::filesystem::create_directories(folder, error);
    if (error) {
        return shell::make_error("cannot create the preferences folder " + folder.string() + ": " +
                                 error.message());
    }
    PrefsFile file{folder / "prefs.json", {}};
    // A file that cannot be opened or read, as on a first start, leaves the map empty.
    if (auto text = read_file(file.path)) {
        file.values = parse_prefs(*text);
    }
    return file;
}

}  // namespace zr::bridge
