#pragma once
// Archives made with libzip for the extraction tests, hostile names included.

#include <string>
#include <vector>

#include "update/result.h"

namespace zr::update::testing {

struct ZipEntry {
    std::string name;
    std::string content;
    bool symlink = false;  // stored as a Unix symbolic link to `content`
};

Bytes make_zip(const std::vector<ZipEntry>& entries);

}  // namespace zr::update::testing
