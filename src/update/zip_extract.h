#pragma once
// Unpacking an installer archive into its update folder.

#include <cstddef>
#include <filesystem>
#include <span>

#include "update/installer_file.h"

namespace zr::update {

// Extracts every entry below folder; the first entry in archive order whose name ends in exe
// (NSIS) or msi (MSI) is the installer. An entry that would land outside the folder (absolute,
// "..", a drive or backslash name, a symbolic link) fails the whole archive, as do more than
// max_extracted bytes in all.
Result<PreparedInstaller> extract_installer(std::span<const std::uint8_t> archive,
                                            const std::filesystem::path& folder,
                                            std::size_t max_extracted);

// Whether an entry name stays inside the folder it is extracted to.
bool is_safe_entry_name(std::string_view name);

}  // namespace zr::update
