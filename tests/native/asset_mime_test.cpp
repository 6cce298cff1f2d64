/*
 * Table-driven checks of mime_type, which matches byte signatures at the start of the content
 * first and falls back to the path's extension, case-insensitively, when none matches. Paths
 * ending in ".svg" are the exception and always go by their name. Content with neither a signature
 * nor a known extension is typed "text/html". A separate test checks is_compressed_media on the
 * same signatures.
 */
#include <gtest/gtest.h>

#include <string>

#include "assets/mime.h"

namespace zr::assets {
namespace {

// A string_view made from a C literal stops at the first NUL, so any signature that contains zero
// bytes uses the sized overload below.
std::string bytes(std::string_view text) {
    return std::string(text);
}
std::string bytes(const char* data, std::size_t size) {
    return std::string(data, size);
}

struct MimeCase {
    std::string content;
    std::string path;
    std::string mime;
};

// Lets gtest name a failing case by its path and expected type instead of dumping raw bytes.
void PrintTo(const MimeCase& c, std::ostream* out) {
    *out << c.path << " -> " << c.mime;
}

class MimeType : public ::testing::TestWithParam<MimeCase> {};

TEST_P(MimeType, ContentFirstThenExtension) {
    EXPECT_EQ(mime_type(GetParam().content, GetParam().path), GetParam().mime);
}

// Headers shared by several cases; their lengths are given explicitly because each contains zero
// bytes.
const std::string jpeg = bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10);
const std::string png = bytes("\x89PNG\r\n\x1A\n\x00\x00\x00\x0DIHDR", 16);
const std::string mp4 = bytes(
    "\x00\x00\x00\x18"
    "ftypmp42\x00\x00\x00\x00",
    16);
const std::string sfnt = bytes("\x00\x01\x00\x00\x00\x0C\x00\x80", 8);

// Most signature cases pair the content with a path whose extension disagrees, so a pass shows
// which rule won. The near-miss cases need the exact opening (a bare "<htmlx" fails), a valid MPEG
// layer and bit rate, and more than the two-byte prefix "\xFF\xD8" of the JPEG header.
INSTANTIATE_TEST_SUITE_P(
    Files, MimeType,
    ::testing::Values(
        // Signatures win over the name.
        MimeCase{jpeg, "a.png", "image/jpeg"}, MimeCase{png, "icon-48.webp", "image/png"},
        MimeCase{bytes("GIF87a\x01\x00"), "a", "image/gif"},
        MimeCase{bytes("GIF89a\x01\x00"), "a", "image/gif"},
        MimeCase{bytes("RIFF\x10\x00\x00\x00WEBPVP8 ", 16), "a.jpg", "image/webp"},
        MimeCase{bytes("RIFF\x10\x00\x00\x00WAVEfmt ", 16), "a", "audio/wav"},
        MimeCase{bytes("ID3\x04\x00\x00\x00\x00\x00\x35", 10), "a.txt", "audio/mpeg"},
        MimeCase{bytes("\xFF\xFB\x90\x64\x00", 5), "jingle", "audio/mpeg"},
        MimeCase{bytes("\xFF\xF3\x40\xC4\x00", 5), "jingle", "audio/mpeg"},
        MimeCase{bytes("\xFF\xE3\x18\xC4\x00", 5), "jingle", "audio/mpeg"},
        MimeCase{mp4, "clip.bin", "video/mp4"},
        MimeCase{bytes("\x00\x00\x00\x20"
                       "ftypisom",
                       12),
                 "clip", "video/mp4"},
        MimeCase{bytes("\x00\x00\x00\x20"
                       "ftypM4A ",
                       12),
                 "a", "audio/mp4"},
        MimeCase{sfnt, "font.woff", "application/font-sfnt"},
        MimeCase{bytes("OTTO\x00\x0A", 6), "font", "application/font-sfnt"},
        MimeCase{bytes("wOFF\x00\x01", 6), "f", "font/woff"},
        MimeCase{bytes("wOF2\x00\x01", 6), "f", "font/woff2"},
        MimeCase{bytes("OggS\x00\x02", 6), "f", "audio/ogg"},
        MimeCase{bytes("\x1A\x45\xDF\xA3\x01", 5), "f", "video/webm"},
        MimeCase{bytes("%PDF-1.7\n"), "f", "application/pdf"},
        MimeCase{bytes("\0asm\1\0\0\0", 8), "f", "application/wasm"},
        MimeCase{bytes("\0\0\1\0\1\0", 6), "favicon.png", "image/x-icon"},
        MimeCase{bytes("<!DOCTYPE html><html>"), "am/a1/missing.mp4", "text/html"},
        MimeCase{bytes("\xEF\xBB\xBF\n  <!doctype HTML>"), "x.js", "text/html"},
        MimeCase{bytes("<html lang=\"de\">"), "mini", "text/html"},
        MimeCase{bytes("<p>x</p>"), "x.json", "text/html"},
        MimeCase{bytes("<!-- c -->"), "x", "text/html"},
        MimeCase{bytes("<?xml version=\"1.0\"?><a/>"), "data", "text/xml"},
        // ".svg" always goes by its name.
        MimeCase{bytes("<?xml version=\"1.0\"?><svg/>"), "assets/moxlo_logo.svg", "image/svg+xml"},
        MimeCase{png, "logo.SVG", "image/svg+xml"},
        // No signature: the extension, case-insensitive.
        MimeCase{bytes("console.log(1);"), "js/app.js", "text/javascript"},
        MimeCase{bytes("export {};"), "m.mjs", "text/javascript"},
        MimeCase{bytes("x"), "APP.JS", "text/javascript"},
        MimeCase{bytes("body{}"), "styles.css", "text/css"},
        MimeCase{bytes("{\"a\":1}"), "manifest.json", "application/json"},
        MimeCase{bytes("true"), "flag.json", "application/json"},
        MimeCase{bytes("not media"), "clip.mp4", "video/mp4"},
        MimeCase{bytes("not media"), "jingle.mp3", "audio/mpeg"},
        MimeCase{bytes("not media"), "a.jpeg", "image/jpeg"},
        MimeCase{bytes("plain"), "readme.txt", "text/plain"},
        // "<htmlx" and "<a" followed by a letter are no HTML openings; an MPEG header with the
        // reserved layer or a bad bit rate is no MP3; AAC frames are not MP3 either.
        MimeCase{bytes("<htmlx>"), "x.css", "text/css"},
        MimeCase{bytes("<abc>"), "x.txt", "text/plain"},
        MimeCase{bytes("\xFF\xF9\x50\x80", 4), "a.css", "text/css"},
        MimeCase{bytes("\xFF\xFB\xF0\x64", 4), "a.css", "text/css"},
        MimeCase{bytes("\xFF\xFD\x90\x64", 4), "a.css", "text/css"},
        // Anything else is "text/html".
        MimeCase{bytes("plain"), "notes.unknownext", "text/html"},
        MimeCase{bytes("plain"), "no-extension", "text/html"}, MimeCase{bytes(""), "", "text/html"},
        MimeCase{bytes("\xFF\xD8"), "x", "text/html"}));

// Images, MP4, MP3 with an ID3 tag and WOFF2 count as compressed, while a raw sfnt font, HTML and
// script do not; a failure prints mime_from_content to show what the bytes were taken for.
TEST(MimeType, MediaFormatsCountAsCompressed) {
    struct Case {
        std::string content;
        bool compressed;
    };
    for (const Case& c :
         {Case{jpeg, true}, Case{png, true}, Case{mp4, true}, Case{bytes("ID3\x04\x00", 5), true},
          Case{bytes("wOF2"), true}, Case{sfnt, false}, Case{bytes("<!DOCTYPE html>"), false},
          Case{bytes("function f() {}"), false}}) {
        EXPECT_EQ(is_compressed_media(c.content), c.compressed) << mime_from_content(c.content);
    }
}

}  // namespace
}  // namespace zr::assets
