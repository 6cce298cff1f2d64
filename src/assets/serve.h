#pragma once
// Answers the pages' requests at the local origin from the embedded table.

#include <string>
#include <string_view>

#include "assets/asset_table.h"
#include "assets/request_path.h"

namespace zr::assets {

struct AssetAnswer {
    int status = 200;
    std::string mime_type;
    std::string body;
};

// The decompressed file a request asks for. A path without a file of its own falls back to
// path + ".html", path + "/index.html" and then "index.html"; a damaged entry counts as
// missing. Status 500 with a plain-text body when even "index.html" cannot be served. Every
// call decompresses anew; nothing is cached.
AssetAnswer serve(const AssetTable& table, std::string_view address,
                  std::string_view origin = default_origin);

}  // namespace zr::assets
