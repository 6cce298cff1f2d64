/*
 * Unpacks an installer archive held in memory with libzip in two passes. list_entries checks every
 * entry's name and type first, so one bad entry fails the archive before any file is written.
 * extract_installer then creates the folders and streams each file entry through NewFile, charging
 * its bytes against one budget shared by all entries. The first file entry whose name ends in exe
 * or msi becomes the returned installer.
 */
#include "update/zip_extract.h"

#include <sys/stat.h>
#include <zip.h>

#include <array>
#include <vector>

#include "ownership/ownership.h"
#include "update/new_file.h"

namespace zr::update {
namespace {

using Archive = platform::ownership::Owned<zip_t, zip_discard>;
using Source = platform::ownership::Owned<zip_source_t, zip_source_free>;
using Entry = platform::ownership::Owned<zip_file_t, zip_fclose>;

// Owns a zip_error_t so libzip's error text can be read after a failed call and released on every
// return path. Copying is deleted because a copy would run zip_error_fini twice on the same error.
class ZipError {
  public:
    ZipError() { zip_error_init(&error_); }
    ~ZipError() { zip_error_fini(&error_); }
    ZipError(const ZipError&) = delete;
    ZipError& operator=(const ZipError&) = delete;
    zip_error_t* get() { return &error_; }
    std::string text() { return zip_error_strerror(&error_); }

  private:
    zip_error_t error_{};
};

struct EntryInfo {
    zip_uint64_t index;
    std::string name;
    bool directory;
};

Result<Archive> open_archive(std::span<const std::uint8_t> bytes) {
    ZipError error;
    // Passing 0 means libzip does not free the buffer and reads it in place. The caller's bytes
    // must therefore outlive the returned archive.
    Source source(zip_source_buffer_create(bytes.data(), bytes.size(), 0, error.get()));
    if (!source) {
        return make_error("cannot read the archive: " + error.text());
    }
    Archive archive(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, error.get()));
    if (!archive) {
        return make_error("cannot read the archive: " + error.text());
    }
    // Released only after zip_open_from_source succeeded. On failure the Source still owns the
    // buffer source and frees it.
    static_cast<void>(source.release());  // the archive owns it now
    return archive;
}

bool is_symlink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return true;  // unknown counts as unsafe
    }
    // For entries made on Unix, the upper 16 bits of the external attributes hold the file mode.
    // Entries from other systems are never taken as links.
    return system == ZIP_OPSYS_UNIX && S_ISLNK(attributes >> 16);
}

// Every entry checked before anything is written.
Result<std::vector<EntryInfo>> list_entries(zip_t* archive) {
    zip_int64_t count = zip_get_num_entries(archive, 0);
    std::vector<EntryInfo> entries;
    for (zip_int64_t i = 0; i < count; ++i) {
        auto index = static_cast<zip_uint64_t>(i);
        const char* raw = zip_get_name(archive, index, 0);
        // A null name becomes empty, which is_safe_entry_name rejects. This is why name.back()
        // below never sees an empty string.
        std::string name = raw == nullptr ? "" : raw;
        if (!is_safe_entry_name(name) || is_symlink(archive, index)) {
            return make_error("the archive entry `" + name +
                              "` would be written outside its folder");
        }
        // A trailing slash marks a directory entry.
        entries.push_back({index, name, name.back() == '/'});
    }
    return entries;
}

Status extract_entry(zip_t* archive, const EntryInfo& info, const std::filesystem::path& target,
                     std::size_t& budget) {
    Entry entry(zip_fopen_index(archive, info.index, 0));
    if (!entry) {
        return make_error("cannot read the archive entry `" + info.name +
                          "`: " + zip_strerror(archive));
    }
    auto file = NewFile::create(target);
    if (!file) {
        return file.error();
    }
    std::array<std::uint8_t, 64 * 1024> buffer{};
    while (true) {
        zip_int64_t read = zip_fread(entry.get(), buffer.data(), buffer.size());
        if (read < 0) {
            return make_error("cannot read the archive entry `" + info.name +
                              "`: " + zip_file_strerror(entry.get()));
        }
        if (read == 0) {
            // End of the entry: the result of close is returned, so a failure there fails the
            // extraction.
            return file.value().close();
        }
        auto length = static_cast<std::size_t>(read);
        // Checked before writing, so at most max_extracted bytes reach disk across all entries.
        // Example: a limit of 100 with entries of 60 and 50 bytes leaves a budget of 40, and the
        // second entry's 50-byte chunk fails.
        if (length > budget) {
            return make_error("the archive unpacks to more than the installer size limit");
        }
        budget -= length;
        if (auto status = file.value().write(std::span(buffer.data(), length)); !status) {
            return status;
        }
    }
}

bool names_installer(const EntryInfo& entry) {
    std::string_view name = entry.name;
    return !entry.directory && (name.ends_with("exe") || name.ends_with("msi"));
}

}  // namespace

bool is_safe_entry_name(std::string_view name) {
    if (name.empty() || name.front() == '/' ||
        name.find_first_of("\\:") != std::string_view::npos) {
        return false;
    }
    bool has_part = false;
    std::size_t start = 0;
    // The `<=` visits the part after the last slash. For example, "a/" yields "a" and then "".
    // When end reaches the size, start becomes size+1 and the loop ends.
    while (start <= name.size()) {
        std::size_t end = std::min(name.find('/', start), name.size());
        std::string_view part = name.substr(start, end - start);
        if (part == "..") {
            return false;
        }
        // At least one part must be neither empty nor ".". This makes "." and "./" unsafe even
        // though they contain no "..".
        has_part = has_part || (!part.empty() && part != ".");
        start = end + 1;
    }
    return has_part;
}

Result<PreparedInstaller> extract_installer(std::span<const std::uint8_t> archive_bytes,
                                            const std::filesystem::path& folder,
                                            std::size_t max_extracted) {
    auto archive = open_archive(archive_bytes);
    if (!archive) {
        return archive.error();
    }
    auto entries = list_entries(archive.value().get());
    if (!entries) {
        return entries.error();
    }
    std::optional<PreparedInstaller> installer;
    std::size_t budget = max_extracted;
    for (const EntryInfo& entry : entries.value()) {
        // lexically_normal turns "a/./b" into "a/b". The name checks already keep the path below
        // folder.
        std::filesystem::path target = (folder / entry.name).lexically_normal();
        std::error_code error;
        // A directory entry creates itself and a file entry creates its parent, so a file listed
        // without a folder entry still gets its folders.
        std::filesystem::create_directories(entry.directory ? target : target.parent_path(), error);
        if (error) {
            return make_error("cannot create " + target.string() + ": " + error.message());
        }
        if (entry.directory) {
            continue;
        }
        if (auto status = extract_entry(archive.value().get(), entry, target, budget); !status) {
            return status.error();
        }
        // Only the first match is kept. Later exe or msi files are still extracted but are not
        // returned.
        if (!installer && names_installer(entry)) {
            installer = PreparedInstaller{
                target, entry.name.ends_with("msi") ? InstallerKind::msi : InstallerKind::nsis};
        }
    }
    if (!installer) {
        return make_error("binary for the current target not found in the archive");
    }
    return std::move(*installer);
}

}  // namespace zr::update
