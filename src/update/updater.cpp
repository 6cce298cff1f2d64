/*
 * Carries out one update. check asks the configured endpoints in turn for a JSON manifest.
 * download fetches the chosen installer and checks its minisign signature. install checks the
 * signature again, then hand_over writes the installer to a temporary folder, runs the exit hook,
 * launches it and ends the process. Updaters come only from create, which refuses a current
 * version that is not a semantic version and fills in a missing launcher or exit function.
 */
#include "update/updater.h"

#include <cstdio>
#include <cstdlib>

#include "update/http_status.h"
#include "update/installer_command.h"
#include "update/installer_file.h"
#include "update/manifest.h"
#include "update/minisign.h"
#include "update/url.h"

namespace zr::update {
namespace {

// What one endpoint answered: nothing usable (another status), no update (204), a manifest.
struct EndpointAnswer {
    enum class Kind { other_status, no_content, manifest } kind = Kind::other_status;
    Json json;
    std::optional<UpdateManifest> manifest;
};

bool is_success(long status) {
    return status >= 200 && status <= 299;
}

// Flushes every C stream, then ends at once without running exit handlers or destructors.
[[noreturn]] void end_process(int code) {
    std::fflush(nullptr);
    std::_Exit(code);
}

Result<EndpointAnswer> read_answer(const HttpReply& reply) {
    EndpointAnswer answer;
    // A non-2xx status is not an error here. check moves on to the next endpoint without
    // remembering it.
    if (!is_success(reply.status)) {
        return answer;
    }
    // 204 means the server has no update, which ends the check with no result.
    if (reply.status == 204) {
        answer.kind = EndpointAnswer::Kind::no_content;
        return answer;
    }
    auto json = parse_json(reply.body);
    if (!json) {
        return json.error();
    }
    auto manifest = parse_manifest(json.value());
    if (!manifest) {
        return manifest.error();
    }
    answer.kind = EndpointAnswer::Kind::manifest;
    answer.json = std::move(json).value();
    answer.manifest = std::move(manifest).value();
    return answer;
}

}  // namespace

Result<std::unique_ptr<Updater>> Updater::create(UpdaterConfig config, UpdaterHooks hooks) {
    auto current = Semver::parse(config.current_version);
    if (!current) {
        return make_error("the application version " + config.current_version +
                          " is not a semantic version");
    }
    if (!hooks.launcher) {
        hooks.launcher = platform_launcher();
    }
    if (!hooks.exit_process) {
        hooks.exit_process = &end_process;
    }
    return std::make_unique<Updater>(Key(), std::move(config), std::move(hooks), *current);
}

Updater::Updater(Key, UpdaterConfig config, UpdaterHooks hooks, Semver current)
    : config_(std::move(config)), hooks_(std::move(hooks)), current_(std::move(current)) {}

FetchOptions Updater::fetch_options(std::chrono::milliseconds timeout, std::size_t max_body) const {
    return FetchOptions{updater_user_agent, config_.extra_certificates,
                        config_.settings.allow_insecure_transport, timeout, max_body};
}

bool Updater::offers_update(const Semver& offered) const {
    // With downgrades allowed, any different version counts, such as 1.2.0 offered to 1.3.0;
    // otherwise only a higher version counts.
    return config_.settings.allow_downgrades ? offered != current_ : offered > current_;
}

Result<std::optional<AvailableUpdate>> Updater::check() {
    const Headers headers = with_default_accept({}, "application/json");
    std::optional<Error> remembered;
    std::optional<EndpointAnswer> found;
    for (const std::string& endpoint : config_.settings.endpoints) {
        // An endpoint that is not a valid URL ends the whole check at once, whatever earlier
        // endpoints answered.
        if (auto url = url_scheme(endpoint); !url) {
            return url.error();
        }
        auto reply = http_get(
            endpoint, headers,
            fetch_options(config_.limits.check_timeout, config_.limits.max_manifest_bytes));
        auto answer = reply ? read_answer(reply.value()) : Result<EndpointAnswer>(reply.error());
        if (!answer) {
            // Only the latest failure is kept. It is returned when no endpoint gives a manifest or
            // a 204.
            remembered = answer.error();
        } else if (answer.value().kind == EndpointAnswer::Kind::no_content) {
            // The first 204 answers for all endpoints, and later ones are not asked.
            return std::optional<AvailableUpdate>();
        } else if (answer.value().kind == EndpointAnswer::Kind::manifest) {
            found = std::move(answer).value();
            break;
        }
    }
    if (!found) {
        // Gives the last failure, or no_release_error when every endpoint answered with a non-2xx
        // status or there were no endpoints.
        return remembered ? *remembered : make_error(no_release_error);
    }
    const UpdateManifest& manifest = *found->manifest;
    // The version is decided before the platform entry is looked up, so an old manifest that lacks
    // this platform still means no update.
    if (!offers_update(manifest.version)) {
        return std::optional<AvailableUpdate>();
    }
    auto entry = select_installer(
        manifest, platform_keys(config_.target, config_.arch, config_.installer_kind));
    if (!entry) {
        return entry.error();
    }
    return std::optional<AvailableUpdate>(AvailableUpdate{
        .version = manifest.version.to_string(),
        .current_version = current_.to_string(),
        .date = manifest.pub_date,
        .body = manifest.notes,
        .download_url = entry.value().url,
        .signature = entry.value().signature,
        .raw_json = std::move(found->json),
        .target = config_.target,
        .app_name = config_.app_name,
        .start_arguments = hooks_.start_arguments,
        .relaunch_after_install = true,
    });
}

Result<Bytes> Updater::download(const AvailableUpdate& update) {
    auto reply = http_get(
        update.download_url, with_default_accept(update.headers, "application/octet-stream"),
        fetch_options(config_.limits.download_timeout, config_.limits.max_installer_bytes));
    if (!reply) {
        return reply.error();
    }
    if (!is_success(reply.value().status)) {
        return make_error("Download request failed with status: " +
                          status_text(reply.value().status, reply.value().reason));
    }
    // The signature and the signed version are checked before the bytes are returned, so a
    // tampered or mislabelled file fails at download.
    if (auto status = minisign::verify_update(config_.settings.pubkey, update.signature,
                                              reply.value().body, update.version);
        !status) {
        return status.error();
    }
    return std::move(reply.value().body);
}

Status Updater::install(const AvailableUpdate& update, const Bytes& bytes) {
    // Checked again because the bytes come from the caller and need not be the ones download
    // returned.
    if (auto status = minisign::verify_update(config_.settings.pubkey, update.signature, bytes,
                                              update.version);
        !status) {
        return status;
    }
    return hand_over(update, bytes);
}

Status Updater::hand_over(const AvailableUpdate& update, const Bytes& bytes) {
    // The launcher is asked first, so nothing is written or cleaned up when it cannot run.
    if (auto status = hooks_.launcher->ready(); !status) {
        return status;
    }
    std::error_code error;
    std::filesystem::path temp =
        config_.temp_dir.empty() ? std::filesystem::temp_directory_path(error) : config_.temp_dir;
    if (error) {
        return make_error("no temporary folder: " + error.message());
    }
    auto installer = prepare_installer(temp, update.app_name, update.version, bytes,
                                       config_.limits.max_installer_bytes);
    if (!installer) {
        return installer.error();
    }
    // The clean-up hook runs only once the installer file exists, and just before launch, since
    // the exit follows right after.
    if (hooks_.pre_exit) {
        hooks_.pre_exit();
    }
    InstallerRequest request{config_.settings.install_mode, update.start_arguments,
                             update.relaunch_after_install, config_.settings.installer_args};
    std::string path = installer.value().path.string();
    InstallerCommand command = installer.value().kind == InstallerKind::msi
                                   ? msi_command(path, request, config_.system_root)
                                   : nsis_command(path, request);
    if (auto status = hooks_.launcher->launch(command); !status) {
        return status;
    }
    // A successful launch ends the process with code 0. The return below is reached only when an
    // exit_process hook given to create returns.
    hooks_.exit_process(0);
    return {};
}

}  // namespace zr::update
