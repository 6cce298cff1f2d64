/*
 * Builds a zip archive with libzip in a temporary folder, from named entries. Names ending in '/'
 * become directories, others become files taken from their content, and symlink entries get Unix
 * link attributes. The archive's bytes are returned, and the folder goes away when the function
 * returns. Any libzip failure throws `std::runtime_error`.
 */
#include "update_support/zip_builder.h"

#include <sys/stat.h>
#include <zip.h>

#include <stdexcept>

#include "ownership/ownership.h"
#include "update_support/programs.h"

namespace zr::update::testing {

Bytes make_zip(const std::vector<ZipEntry>& entries) {
    TempDir dir;
    auto path = dir.path() / "archive.zip";
    int error = 0;
    // Owned by `zip_discard`, so a throw before the close drops the half-built archive without
    // writing it.
    platform::ownership::Owned<zip_t, zip_discard> archive(
        zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) {
        throw std::runtime_error("zip_open failed");
    }
    for (const auto& entry : entries) {
        zip_int64_t index = -1;
        if (entry.name.ends_with('/')) {
            index = zip_dir_add(archive.get(), entry.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            platform::ownership::Owned<zip_source_t, zip_source_free> source(
                zip_source_buffer(archive.get(), entry.content.data(), entry.content.size(), 0));
            index = zip_file_add(archive.get(), entry.name.c_str(), source.get(), ZIP_FL_ENC_UTF_8);
            if (index >= 0) {
                static_cast<void>(source.release());  // the archive owns it now
            }
        }
        if (index < 0) {
            throw std::runtime_error("zip_file_add failed for " + entry.name);
        }
        // The upper 16 bits of the external attributes hold the Unix mode; S_IFLNK with 0777 marks
        // a symbolic link whose target is the stored content.
        if (entry.symlink) {
            zip_file_set_external_attributes(archive.get(), static_cast<zip_uint64_t>(index), 0,
                                             ZIP_OPSYS_UNIX, (S_IFLNK | 0777u) << 16);
        }
    }
    if (zip_close(archive.get()) != 0) {
        throw std::runtime_error("zip_close failed");
    }
    static_cast<void>(archive.release());  // closed, and freed by the close
    // Read back as bytes before `dir` is destroyed.
    return bytes_of(read_file(path));
}

}  // namespace zr::update::testing
