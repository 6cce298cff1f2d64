/*
 * Answers asset requests from the embedded table. asset_path maps the address to a path relative
 * to the table, and serve tries four keys in turn. load looks each key up and decompresses its
 * entry, and the first body found is answered with a MIME type judged from its bytes and the
 * requested path.
 */
#include "assets/serve.h"

#include <array>
#include <optional>

#include "assets/decompress.h"
#include "assets/mime.h"
#include "assets/utf8.h"

namespace zr::assets {
namespace {

std::optional<std::string> load(const AssetTable& table, const std::string& key) {
    const AssetEntry* entry = table.find(key);
    if (entry == nullptr) {
        return std::nullopt;
    }
    return decompress(table.compressed(*entry));
}

// The path below the origin without its leading "/"; the origin itself means the main page.
std::string asset_path(std::string_view address, std::string_view origin) {
    std::string path = request_path(address, origin);
    // An empty path stands for the bare origin, for "/" and for an address at another origin,
    // since request_path returns empty for each of them.
    if (path.empty()) {
        return "index.html";
    }
    if (path.front() == '/') {
        path.erase(0, 1);
    }
    return path;
}

}  // namespace

AssetAnswer serve(const AssetTable& table, std::string_view address, std::string_view origin) {
    const std::string path = asset_path(address, origin);
    // For "docs" the keys are "/docs", "/docs.html", "/docs/index.html" and "/index.html", tried
    // in that order.
    const std::array<std::string, 4> keys = {"/" + path, "/" + path + ".html",
                                             "/" + path + "/index.html", "/index.html"};
    for (const std::string& key : keys) {
        std::optional<std::string> body = load(table, key);
        if (!body) {
            continue;
        }
        // Only keys ending in ".html" get their bytes repaired; other assets go out byte for byte.
        if (key.ends_with(".html") && !is_valid_utf8(*body)) {
            *body = to_valid_utf8(*body);
        }
        // The type is judged from the requested path, not the key found. "docs" served from
        // "/docs.html" has no extension, so its bytes decide.
        const std::string_view mime = mime_type(*body, path);
        return AssetAnswer{200, std::string(mime), std::move(*body)};
    }
    return AssetAnswer{500, "text/plain", "asset not found: " + path};
}

}  // namespace zr::assets
