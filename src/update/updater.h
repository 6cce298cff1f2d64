#pragma once
// The update facility's four steps: build an updater, check the endpoints, download and
// verify the installer, hand it to the installer and end the process.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "update/fetch.h"
#include "update/launcher.h"
#include "update/result.h"
#include "update/semver.h"
#include "update/settings.h"

namespace zr::update {

inline constexpr const char* updater_user_agent = "zentrova-updater/1.0";
inline constexpr const char* no_release_error =
    "Could not fetch a valid release JSON from the remote";

// Bounds of our own: a step that exceeds one fails like a transport failure.
struct UpdaterLimits {
    std::chrono::milliseconds check_timeout = std::chrono::seconds(60);
    std::chrono::milliseconds download_timeout = std::chrono::minutes(30);
    std::size_t max_manifest_bytes = std::size_t{16} << 20;
    std::size_t max_installer_bytes = std::size_t{512} << 20;
};

// What the facility knows once it is registered.
struct UpdaterConfig {
    UpdaterSettings settings;
    std::string current_version;  // the application version
    std::string app_name;         // the display name
    std::string target;
    std::string arch;
    std::string installer_kind;      // "nsis", "msi", …, or "unknown"
    std::string extra_certificates;  // development builds only
    UpdaterLimits limits;
    std::filesystem::path temp_dir;          // empty: the system's temporary folder
    std::optional<std::string> system_root;  // where msiexec.exe lives (SYSTEMROOT)
};

// What the program gives each updater it builds.
struct UpdaterHooks {
    std::vector<std::string> start_arguments{};  // program path excluded
    std::function<void()> pre_exit{};            // the shell's exit clean-up
    std::shared_ptr<InstallerLauncher> launcher{};
    std::function<void(int code)> exit_process{};  // ends the process; tests record instead
};

struct AvailableUpdate {
    std::string version{};  // normalised
    std::string current_version{};
    std::optional<std::string> date{};
    std::optional<std::string> body{};  // the release notes
    std::string download_url{};
    std::string signature{};
    Json raw_json{};
    std::string target{};
    Headers headers{};
    std::string app_name{};
    std::vector<std::string> start_arguments{};
    bool relaunch_after_install = true;
};

// The steps the background task drives; implemented by Updater and by test doubles.
class UpdateSteps {
  public:
    virtual ~UpdateSteps() = default;
    // No update, an update, or a failure with its text.
    virtual Result<std::optional<AvailableUpdate>> check() = 0;
    // The installer bytes, verified against the update's signature.
    virtual Result<Bytes> download(const AvailableUpdate& update) = 0;
    // Verifies again, starts the installer and ends the process; returns on failure, or when
    // the process did not end.
    virtual Status install(const AvailableUpdate& update, const Bytes& bytes) = 0;
};

class Updater final : public UpdateSteps {
    struct Key {
        explicit Key() = default;
    };

  public:
    static Result<std::unique_ptr<Updater>> create(UpdaterConfig config, UpdaterHooks hooks);
    Updater(Key, UpdaterConfig config, UpdaterHooks hooks, Semver current);

    Result<std::optional<AvailableUpdate>> check() override;
    Result<Bytes> download(const AvailableUpdate& update) override;
    Status install(const AvailableUpdate& update, const Bytes& bytes) override;

  private:
    FetchOptions fetch_options(std::chrono::milliseconds timeout, std::size_t max_body) const;
    bool offers_update(const Semver& offered) const;
    Status hand_over(const AvailableUpdate& update, const Bytes& bytes);

    UpdaterConfig config_;
    UpdaterHooks hooks_;
    Semver current_;
};

}  // namespace zr::update
