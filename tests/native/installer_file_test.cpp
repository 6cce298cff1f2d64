#include "update/installer_file.h"

#include <gtest/gtest.h>

#include <regex>

#include "update/zip_extract.h"
#include "update_support/programs.h"
#include "update_support/zip_builder.h"

namespace zr::update {
namespace {

using testing::bytes_of;
using testing::make_zip;
using testing::read_file;
using testing::TempDir;
using testing::ZipEntry;

constexpr std::size_t limit = 1 << 20;
const std::string msi_magic = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

std::vector<std::filesystem::path> contents(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        found.push_back(std::filesystem::relative(entry.path(), dir));
    }
    std::sort(found.begin(), found.end());
    return found;
}

TEST(BinaryKind, IsToldByTheFirstBytes) {
    struct {
        std::string bytes;
        std::optional<BinaryKind> kind;
    } cases[] = {
        {"MZ\x90\x00", BinaryKind::nsis},
        {"MZ", BinaryKind::nsis},
        {msi_magic + "rest", BinaryKind::msi},
        {std::string("PK\x03\x04", 4), BinaryKind::zip},
        {std::string("PK\x05\x06", 4), BinaryKind::zip},
        {std::string("PK\x07\x08", 4), BinaryKind::zip},
        {std::string("PK00PK\x03\x04", 8), BinaryKind::zip},
        {std::string("PK\x01\x02", 4), std::nullopt},
        {"PK00PK", std::nullopt},
        {msi_magic.substr(0, 7), std::nullopt},
        {"M", std::nullopt},
        {"", std::nullopt},
        {"\x7f"
         "ELF",
         std::nullopt},
        {"mz", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(binary_kind(bytes_of(c.bytes)), c.kind) << c.bytes;
    }
}

TEST(PrepareInstaller, WritesTheInstallerIntoANewPrivateFolder) {
    struct {
        std::string bytes;
        const char* file;
        InstallerKind kind;
    } cases[] = {
        {"MZ nsis installer", "ZENTROVA Radio-2.12.0-installer.exe", InstallerKind::nsis},
        {msi_magic + " msi package", "ZENTROVA Radio-2.12.0-installer.msi", InstallerKind::msi},
    };
    for (const auto& c : cases) {
        TempDir temp;
        auto installer =
            prepare_installer(temp.path(), "ZENTROVA Radio", "2.12.0", bytes_of(c.bytes), limit);
        ASSERT_TRUE(installer) << installer.error().message;
        auto folder = installer.value().path.parent_path();
        EXPECT_EQ(folder.parent_path(), temp.path());
        EXPECT_TRUE(
            std::regex_match(folder.filename().string(),
                             std::regex("ZENTROVA Radio-2\\.12\\.0-updater-[A-Za-z0-9]{6}")))
            << folder;
        EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms::owner_all);
        EXPECT_EQ(installer.value().path.filename(), c.file);
        EXPECT_EQ(installer.value().kind, c.kind);
        EXPECT_EQ(read_file(installer.value().path), c.bytes);
    }
}

TEST(PrepareInstaller, EachInstallGetsItsOwnFolder) {
    TempDir temp;
    auto first = prepare_installer(temp.path(), "App", "1.0.0", bytes_of("MZ1"), limit);
    auto second = prepare_installer(temp.path(), "App", "1.0.0", bytes_of("MZ2"), limit);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.value().path.parent_path(), second.value().path.parent_path());
    EXPECT_EQ(read_file(first.value().path), "MZ1");
}

TEST(PrepareInstaller, RefusesOtherFilesAndWritesNothing) {
    TempDir temp;
    auto installer = prepare_installer(temp.path(), "App", "1.0.0", bytes_of("#!/bin/sh\n"), limit);
    ASSERT_FALSE(installer);
    EXPECT_EQ(installer.error().message, "invalid updater binary format");
    EXPECT_TRUE(contents(temp.path()).empty());
}

TEST(ZipInstaller, ExtractsTheArchiveAndFindsTheFirstInstaller) {
    struct {
        std::vector<ZipEntry> entries;
        const char* installer;
        InstallerKind kind;
    } cases[] = {
        {{{"readme.txt", "hello"},
          {"bin/", ""},
          {"bin/ZENTROVA Radio_2.12.0_x64-setup.exe", "MZ setup"},
          {"other.msi", "msi"}},
         "bin/ZENTROVA Radio_2.12.0_x64-setup.exe",
         InstallerKind::nsis},
        {{{"./pkg/app.msi", "msi"}, {"app.exe", "MZ"}}, "pkg/app.msi", InstallerKind::msi},
    };
    for (const auto& c : cases) {
        TempDir temp;
        auto installer =
            prepare_installer(temp.path(), "App", "2.12.0", make_zip(c.entries), limit);
        ASSERT_TRUE(installer) << installer.error().message;
        auto folder = installer.value().path.parent_path();
        while (folder.parent_path() != temp.path()) {
            folder = folder.parent_path();
        }
        EXPECT_EQ(installer.value().path, folder / c.installer);
        EXPECT_EQ(installer.value().kind, c.kind);
        for (const auto& entry : c.entries) {
            if (!entry.name.ends_with('/')) {
                EXPECT_EQ(read_file(folder / entry.name), entry.content) << entry.name;
            }
        }
    }
}

TEST(ZipInstaller, AnArchiveWithoutInstallerFails) {
    TempDir temp;
    auto installer =
        prepare_installer(temp.path(), "App", "1.0.0",
                          make_zip({{"notes.txt", "x"}, {"exe/", ""}, {"a.exe.txt", "x"}}), limit);
    ASSERT_FALSE(installer);
    EXPECT_EQ(installer.error().message, "binary for the current target not found in the archive");
}

TEST(ZipInstaller, HostileEntriesNeverLeaveTheFolder) {
    const std::vector<ZipEntry> hostile[] = {
        {{"setup.exe", "MZ"}, {"../evil.exe", "MZ evil"}},
        {{"a/../../evil.exe", "MZ evil"}},
        {{"/tmp/evil.exe", "MZ evil"}},
        {{"C:\\evil.exe", "MZ evil"}},
        {{"dir\\..\\..\\evil.exe", "MZ evil"}},
        {{"link", "/", true}, {"link/evil.exe", "MZ evil"}},
        {{"setup.exe", "MZ"}, {"escape.exe", "../../evil.exe", true}},
    };
    for (const auto& entries : hostile) {
        TempDir temp;
        auto installer = prepare_installer(temp.path(), "App", "1.0.0", make_zip(entries), limit);
        ASSERT_FALSE(installer) << entries.back().name;
        EXPECT_NE(installer.error().message.find("would be written outside its folder"),
                  std::string::npos)
            << installer.error().message;
        EXPECT_TRUE(contents(temp.path()).empty()) << entries.back().name;
    }
}

TEST(ZipInstaller, DamagedAndOversizedArchivesFail) {
    TempDir temp;
    Bytes archive = make_zip({{"setup.exe", std::string(4000, 'x')}});
    EXPECT_FALSE(prepare_installer(temp.path(), "App", "1.0.0", archive, 3999));
    EXPECT_TRUE(prepare_installer(temp.path(), "App", "1.0.0", archive, 4000));
    Bytes truncated(archive.begin(),
                    archive.begin() + static_cast<std::ptrdiff_t>(archive.size() / 2));
    EXPECT_FALSE(prepare_installer(temp.path(), "App", "1.0.0", truncated, limit));
    Bytes garbage = bytes_of(std::string("PK\x03\x04", 4) + std::string(100, '\x7f'));
    EXPECT_FALSE(prepare_installer(temp.path(), "App", "1.0.0", garbage, limit));
    EXPECT_EQ(contents(temp.path()).size(), 2u);  // only the good archive's folder and file
}

TEST(ZipEntryName, StaysInsideItsFolder) {
    for (const char* safe : {"a.exe", "dir/a.exe", "./a.exe", "a/./b", "dir/", "a..b/c", "..a"}) {
        EXPECT_TRUE(is_safe_entry_name(safe)) << safe;
    }
    for (const char* unsafe :
         {"", "/a", "..", "../a", "a/..", "a/../b", "a\\b", "C:a", ".", "./", "//"}) {
        EXPECT_FALSE(is_safe_entry_name(unsafe)) << unsafe;
    }
}

}  // namespace
}  // namespace zr::update
