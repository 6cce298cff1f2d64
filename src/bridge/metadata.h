#pragma once
// What the main page reports as playing, and the tray tooltip made from it.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "shell/json.h"
#include "shell/result.h"

namespace zr::bridge {

namespace shell = platform::shell;

struct Metadata {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;  // the station's name
    std::optional<std::string> cover;  // web address of the cover picture
};

// The record's fields in the order of its array form.
inline constexpr std::array<std::string_view, 4> metadata_fields = {"title", "artist", "album",
                                                                    "cover"};

// Reads an object (unknown keys ignored, null meaning absent) or an array of exactly four
// texts or nulls. The error carries the JSON reader's complaint.
shell::Result<Metadata> read_metadata(const shell::Json& value);

// The display name, a line feed and "{artist} – {title}" when both are present, else the bare
// display name.
std::string tooltip_text(const Metadata& metadata);

}  // namespace zr::bridge
