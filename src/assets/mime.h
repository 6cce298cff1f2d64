#pragma once
// The Content-Type of an answered asset.

#include <string_view>

namespace zr::assets {

// The type that the file's first bytes announce (JPEG, PNG, GIF, WebP, MP3, MP4, fonts, HTML
// and a few more), or empty when they announce none.
std::string_view mime_from_content(std::string_view bytes);

// The usual type of a path's extension (case-insensitive), or empty for an unknown one.
std::string_view mime_from_extension(std::string_view path);

// Whether the content is stored compressed already, so compressing it again gains little.
bool is_compressed_media(std::string_view bytes);

// The content decides, except for ".svg", which always goes by its extension (SVG files start
// like any XML file); an unknown extension gives "text/html".
std::string_view mime_type(std::string_view bytes, std::string_view path);

}  // namespace zr::assets
