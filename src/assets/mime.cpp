/*
 * Picks a MIME type for served bytes. sniff tries, in this order, the signature table, the two
 * RIFF forms, MP3 frame headers, ftyp brands, HTML openings and XML, and also says whether the
 * matched format stores its data compressed. mime_type lets an .svg path win, then uses content,
 * then extension, and falls back to text/html.
 */
#include "assets/mime.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "assets/ascii.h"

namespace zr::assets {
namespace {

// Reading past the end gives 0, so the header tests need no length check of their own.
std::uint8_t byte_at(std::string_view bytes, std::size_t i) {
    return i < bytes.size() ? static_cast<std::uint8_t>(bytes[i]) : 0;
}

bool at(std::string_view bytes, std::size_t offset, std::string_view magic) {
    return bytes.size() >= offset + magic.size() && bytes.substr(offset, magic.size()) == magic;
}

// An MPEG audio frame header of layer III with a usable bit rate and sample rate.
bool is_mp3_frame(std::string_view bytes) {
    const std::uint8_t b1 = byte_at(bytes, 1);
    const std::uint8_t b2 = byte_at(bytes, 2);
    // Following the MPEG audio header layout: the top three bits of b1 finish the frame sync,
    // version value 1 is reserved, layer bits 01 mean layer III, and bit-rate index 15 and
    // sample-rate index 3 are invalid.
    const bool sync = byte_at(bytes, 0) == 0xFF && (b1 & 0xE0) == 0xE0;
    const bool version_ok = ((b1 >> 3) & 0x3) != 0x1;
    const bool layer_three = ((b1 >> 1) & 0x3) == 0x1;
    const bool rates_ok = (b2 >> 4) != 0xF && ((b2 >> 2) & 0x3) != 0x3;
    // Testing the size last is enough, because a missing first byte reads as 0 and already fails
    // the sync test.
    return bytes.size() >= 3 && sync && version_ok && layer_three && rates_ok;
}

std::string_view mime_from_ftyp(std::string_view bytes) {
    if (!at(bytes, 4, "ftyp")) {
        return {};
    }
    // at() has confirmed at least 8 bytes, so substr starts in range. A file that ends inside the
    // brand yields a short brand, which matches nothing here and is reported as video/mp4, like
    // any unknown brand.
    const std::string_view brand = bytes.substr(8, std::min<std::size_t>(4, bytes.size() - 8));
    if (brand == "M4A " || brand == "M4B ") {
        return "audio/mp4";
    }
    if (brand == "avif" || brand == "avis") {
        return "image/avif";
    }
    if (brand == "qt  ") {
        return "video/quicktime";
    }
    return "video/mp4";
}

// The tag names that mark a document as HTML when it starts with one of them, followed by a
// space or ">".
constexpr auto html_openings = std::to_array<std::string_view>(
    {"<!doctype html", "<html", "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table",
     "<a", "<style", "<title", "<b", "<body", "<br", "<p", "<!--"});

bool is_html(std::string_view bytes) {
    // A UTF-8 byte order mark is skipped before looking for the first tag.
    if (at(bytes, 0, "\xEF\xBB\xBF")) {
        bytes.remove_prefix(3);
    }
    const std::size_t start = bytes.find_first_not_of(" \t\n\f\r");
    if (start == std::string_view::npos) {
        return false;
    }
    bytes.remove_prefix(start);
    return std::any_of(html_openings.begin(), html_openings.end(), [&](std::string_view tag) {
        // The next byte must be a space or '>', so "<bold>" does not count as "<b" while "<b>"
        // does; a tag at the very end reads 0 and fails.
        const std::uint8_t next = byte_at(bytes, tag.size());
        return starts_with_nocase(bytes, tag) && (next == ' ' || next == '>');
    });
}

// Signatures at the start of a file.
struct Signature {
    std::string_view magic;
    std::string_view mime;
    bool compressed;  // whether the format stores its data compressed
};

// Entries are tried in order, and the first whose magic matches at offset 0 wins. Magics holding a
// zero byte are given explicit lengths, since converting a plain literal would stop at the first
// NUL.
constexpr auto signatures = std::to_array<Signature>({
    {"\xFF\xD8\xFF", "image/jpeg", true},
    {"\x89PNG\r\n\x1A\n", "image/png", true},
    {"GIF87a", "image/gif", true},
    {"GIF89a", "image/gif", true},
    {"ID3", "audio/mpeg", true},
    {std::string_view("\x00\x01\x00\x00\x00", 5), "application/font-sfnt", false},
    {"OTTO", "application/font-sfnt", false},
    {"wOFF", "font/woff", true},
    {"wOF2", "font/woff2", true},
    {"OggS", "audio/ogg", true},
    {"fLaC", "audio/flac", true},
    {"\x1A\x45\xDF\xA3", "video/webm", true},
    {"%PDF-", "application/pdf", false},
    {"PK\x03\x04", "application/zip", true},
    {"\x1F\x8B\x08", "application/gzip", true},
    {std::string_view("\0asm", 4), "application/wasm", false},
    {std::string_view("\x00\x00\x01\x00", 4), "image/x-icon", false},
});

// The signature a file matches and whether its format is compressed.
std::pair<std::string_view, bool> sniff(std::string_view bytes) {
    for (const Signature& signature : signatures) {
        if (at(bytes, 0, signature.magic)) {
            return {signature.mime, signature.compressed};
        }
    }
    // RIFF is only a container, so the form name at offset 8 tells WebP from WAV.
    if (at(bytes, 0, "RIFF") && at(bytes, 8, "WEBP")) {
        return {"image/webp", true};
    }
    if (at(bytes, 0, "RIFF") && at(bytes, 8, "WAVE")) {
        return {"audio/wav", false};
    }
    if (is_mp3_frame(bytes)) {
        return {"audio/mpeg", true};
    }
    if (const std::string_view mime = mime_from_ftyp(bytes); !mime.empty()) {
        return {mime, true};
    }
    if (is_html(bytes)) {
        return {"text/html", false};
    }
    if (at(bytes, 0, "<?xml")) {
        return {"text/xml", false};
    }
    // No match gives an empty type, which the public functions pass on as unknown.
    return {{}, false};
}

struct Extension {
    std::string_view suffix;
    std::string_view mime;
};

constexpr auto extensions = std::to_array<Extension>({
    {".html", "text/html"},
    {".htm", "text/html"},
    {".js", "text/javascript"},
    {".mjs", "text/javascript"},
    {".css", "text/css"},
    {".json", "application/json"},
    {".map", "application/json"},
    {".webmanifest", "application/manifest+json"},
    {".svg", "image/svg+xml"},
    {".png", "image/png"},
    {".jpg", "image/jpeg"},
    {".jpeg", "image/jpeg"},
    {".gif", "image/gif"},
    {".webp", "image/webp"},
    {".avif", "image/avif"},
    {".ico", "image/x-icon"},
    {".mp3", "audio/mpeg"},
    {".m4a", "audio/mp4"},
    {".ogg", "audio/ogg"},
    {".wav", "audio/wav"},
    {".mp4", "video/mp4"},
    {".webm", "video/webm"},
    {".ttf", "application/font-sfnt"},
    {".otf", "application/font-sfnt"},
    {".woff", "font/woff"},
    {".woff2", "font/woff2"},
    {".txt", "text/plain"},
    {".xml", "text/xml"},
    {".wasm", "application/wasm"},
    {".pdf", "application/pdf"},
});

}  // namespace

std::string_view mime_from_content(std::string_view bytes) {
    return sniff(bytes).first;
}

bool is_compressed_media(std::string_view bytes) {
    return sniff(bytes).second;
}

std::string_view mime_from_extension(std::string_view path) {
    // The first matching suffix wins, and case is ignored, so "LOGO.PNG" gives image/png.
    const auto found = std::find_if(extensions.begin(), extensions.end(), [&](const Extension& e) {
        return ends_with_nocase(path, e.suffix);
    });
    return found == extensions.end() ? std::string_view{} : found->mime;
}

std::string_view mime_type(std::string_view bytes, std::string_view path) {
    // Checking the path first keeps an SVG file that starts with "<?xml" from being sniffed as
    // text/xml.
    if (ends_with_nocase(path, ".svg")) {
        return "image/svg+xml";
    }
    if (const std::string_view by_content = mime_from_content(bytes); !by_content.empty()) {
        return by_content;
    }
    const std::string_view by_extension = mime_from_extension(path);
    // For example, "notes.xyz" with bytes that match no signature gets neither type and is served
    // as text/html.
    return by_extension.empty() ? "text/html" : by_extension;
}

}  // namespace zr::assets
