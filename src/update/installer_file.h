#pragma once
// The downloaded installer on disk: its kind told by its first bytes, the folder it is written
// to, and the file (or the archive's entry) that is started.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "update/result.h"

namespace zr::update {

enum class BinaryKind { nsis, msi, zip };
enum class InstallerKind { nsis, msi };

struct PreparedInstaller {
    std::filesystem::path path;
    InstallerKind kind = InstallerKind::nsis;
};

inline constexpr const char* invalid_binary_error = "invalid updater binary format";

// "MZ", the MSI signature, or one of the four ZIP headers; nothing for anything else.
std::optional<BinaryKind> binary_kind(std::span<const std::uint8_t> bytes);

// A new folder "{name}-{version}-updater-XXXXXX" below temp_dir, readable by its owner only.
Result<std::filesystem::path> make_update_folder(const std::filesystem::path& temp_dir,
                                                 std::string_view name, std::string_view version);

// Writes an installer as "{name}-{version}-installer.exe" or ".msi" into a new update folder, or
// extracts an archive there (at most max_extracted bytes in all).
Result<PreparedInstaller> prepare_installer(const std::filesystem::path& temp_dir,
                                            std::string_view name, std::string_view version,
                                            std::span<const std::uint8_t> bytes,
                                            std::size_t max_extracted);

}  // namespace zr::update
