/*
 * Builds the shell's context from build-time configuration. The version is checked before any
 * field is filled, then each field is taken from its config or bridge source and the asset
 * provider is bound to the given table. generated_context only adds the embedded icon bytes and
 * passes them to make_context.
 */
#include "app/generated_context.h"

#include <stdexcept>

#include "assets/serve.h"
#include "bridge/permissions.h"
#include "config/build_settings.h"
#include "config/pinned_certificate.h"
#include "config/settings.h"
#include "config/window_icon.h"
#include "embedded/pinned_certificate_pem.h"
#include "update/semver.h"

namespace zr::app {
namespace {

// Throwing rather than returning lets the start-up thread catch the failure and turn its message
// into the fatal report.
void require_semantic_version(std::string_view version) {
    if (!update::Semver::parse(version)) {
        throw std::runtime_error("the application version " + std::string(version) +
                                 " is not a semantic version");
    }
}

}  // namespace

platform::shell::AssetProvider asset_provider(const assets::AssetTable& table) {
    // The lambda captures the table by reference and reads it on every request; each answer's type
    // and body are moved into the response rather than copied.
    return [&table](std::string_view uri) {
        assets::AssetAnswer answer = assets::serve(table, uri, platform::shell::local_origin);
        return platform::shell::AssetResponse{answer.status, std::move(answer.mime_type),
                                              std::move(answer.body)};
    };
}

platform::shell::Context make_context(const assets::AssetTable& table, std::string_view icon_png) {
    require_semantic_version(config::app_version);
    platform::shell::Context context;
    context.package = config::package_info();
    context.app_identifier = std::string(config::app_identifier);
    context.assets = asset_provider(table);
    context.default_window_icon = config::window_icon(icon_png);
    context.permissions = bridge::permissions();
    context.plugins["updater"] = config::updater_settings();
    context.pinned_certificate = config::pinned_certificate(config::build::radio_host,
                                                            zr::embedded::pinned_certificate_pem());
    return context;
}

platform::shell::Context generated_context(const assets::AssetTable& table) {
    return make_context(table, config::embedded_window_icon_png());
}

}  // namespace zr::app
