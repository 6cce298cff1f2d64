/*
 * Puts downloaded update bytes on disk as an installer that can be started. binary_kind tells an
 * executable, an MSI package and a ZIP archive apart by their leading bytes. prepare_installer
 * then makes a fresh folder with make_update_folder and either writes the bytes as a named
 * installer file or hands the archive to extract_installer. If writing or extracting fails, the
 * folder is removed and the error is returned.
 */
#include "update/installer_file.h"

#include <stdlib.h>

#include <algorithm>

#include "update/new_file.h"
#include "update/zip_extract.h"

namespace zr::update {
namespace {

// False for input shorter than the prefix, so empty bytes never match.
bool starts_with(std::span<const std::uint8_t> bytes, std::initializer_list<std::uint8_t> prefix) {
    return bytes.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), bytes.begin());
}

Result<PreparedInstaller> write_installer(const std::filesystem::path& folder,
                                          std::string_view name, std::string_view version,
                                          BinaryKind kind, std::span<const std::uint8_t> bytes) {
    PreparedInstaller installer;
    // A ZIP never reaches this function: msi stays msi, and the other kind is written as an NSIS
    // executable.
    installer.kind = kind == BinaryKind::msi ? InstallerKind::msi : InstallerKind::nsis;
    // Example: name app and version 1.2.0 give app-1.2.0-installer.exe in the folder, or
    // app-1.2.0-installer.msi for a package.
    installer.path =
        folder / (std::string(name) + '-' + std::string(version) +
                  (installer.kind == InstallerKind::msi ? "-installer.msi" : "-installer.exe"));
    // The write error is returned as it is; prepare_installer then removes the folder.
    if (auto status = write_new_file(installer.path, bytes); !status) {
        return status.error();
    }
    return installer;
}

}  // namespace

std::optional<BinaryKind> binary_kind(std::span<const std::uint8_t> bytes) {
    // Checked in this order and the first match wins; bytes with no known header give nullopt.
    if (starts_with(bytes, {'M', 'Z'})) {
        return BinaryKind::nsis;
    }
    if (starts_with(bytes, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
        return BinaryKind::msi;
    }
    if (starts_with(bytes, {'P', 'K', 3, 4}) || starts_with(bytes, {'P', 'K', 5, 6}) ||
        starts_with(bytes, {'P', 'K', 7, 8}) ||
        starts_with(bytes, {'P', 'K', '0', '0', 'P', 'K', 3, 4})) {
        return BinaryKind::zip;
    }
    return std::nullopt;
}

Result<std::filesystem::path> make_update_folder(const std::filesystem::path& temp_dir,
                                                 std::string_view name, std::string_view version) {
    std::string pattern =
        (temp_dir / (std::string(name) + '-' + std::string(version) + "-updater-XXXXXX")).string();
    // mkdtemp replaces the trailing XXXXXX in place, which is why the pattern is a writable
    // std::string passed through data(). It creates the folder with owner-only permissions and
    // returns null when it cannot.
    if (mkdtemp(pattern.data()) == nullptr) {
        return make_error("cannot create the update folder below " + temp_dir.string());
    }
    // pattern now holds the generated name, not the XXXXXX template.
    return std::filesystem::path(pattern);
}

Result<PreparedInstaller> prepare_installer(const std::filesystem::path& temp_dir,
                                            std::string_view name, std::string_view version,
                                            std::span<const std::uint8_t> bytes,
                                            std::size_t max_extracted) {
    // The kind is checked before any folder exists, so unrecognised bytes create nothing on disk.
    auto kind = binary_kind(bytes);
    if (!kind) {
        return make_error(invalid_binary_error);
    }
    auto folder = make_update_folder(temp_dir, name, version);
    if (!folder) {
        return folder.error();
    }
    // A ZIP is extracted within the max_extracted limit; the other kinds are written whole.
    auto installer = *kind == BinaryKind::zip
                         ? extract_installer(bytes, folder.value(), max_extracted)
                         : write_installer(folder.value(), name, version, *kind, bytes);
    if (!installer) {
        // The error_code overload keeps a failed removal from throwing, so the caller still gets
        // the original error.
        std::error_code ignored;
        std::filesystem::remove_all(folder.value(), ignored);
    }
    // On success the folder stays, holding the installer to be started.
    return installer;
}

}  // namespace zr::update
