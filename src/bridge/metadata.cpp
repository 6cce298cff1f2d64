/*
 * Reads a Metadata record from JSON in either object or four-element array form, and builds the
 * tray tooltip from it. read_metadata checks the shape first. read_fields then walks
 * metadata_fields in order, pairing each index with the member that field_at gives for it.
 */
#include "bridge/metadata.h"

#include "bridge/json_args.h"
#include "config/identity.h"

namespace zr::bridge {
namespace {

constexpr std::string_view record_name = "struct Metadata";

// The index order must match metadata_fields: 0 title, 1 artist, 2 album, 3 cover. at() throws for
// an index past 3.
std::optional<std::string>& field_at(Metadata& metadata, std::size_t index) {
    std::array<std::optional<std::string>*, 4> fields = {&metadata.title, &metadata.artist,
                                                         &metadata.album, &metadata.cover};
    return *fields.at(index);
}

shell::Result<Metadata> read_fields(const Json& value) {
    Metadata metadata;
    for (std::size_t i = 0; i < metadata_fields.size(); ++i) {
        const Json* element = nullptr;
        // value.at(i) is safe for arrays because record_complaint has already required exactly
        // four elements.
        if (value.is_array()) {
            element = &value.at(i);
        } else if (auto it = value.find(std::string(metadata_fields.at(i))); it != value.end()) {
            element = &*it;
        }
        // An absent key leaves its field empty.
        if (element == nullptr) {
            continue;
        }
        // The first bad field ends the read with its complaint; later fields are not looked at.
        if (auto complaint = read_nullable_text(*element, field_at(metadata, i))) {
            return shell::make_error(*complaint);
        }
    }
    return metadata;
}

}  // namespace

shell::Result<Metadata> read_metadata(const Json& value) {
    if (auto complaint = record_complaint(value, metadata_fields.size(), record_name)) {
        return shell::make_error(*complaint);
    }
    return read_fields(value);
}

std::string tooltip_text(const Metadata& metadata) {
    std::string text(config::display_name);
    // An artist without a title, or a title without an artist, gives only the display name.
    if (metadata.artist && metadata.title) {
        text += "\n" + *metadata.artist + " \u2013 " + *metadata.title;
    }
    return text;
}

}  // namespace zr::bridge
