/*
 * Builds the shell Context the program starts with: package data, identifier, an asset provider
 * over the asset table, window icon, permissions, updater settings and the pinned certificate for
 * the radio host. make_context first checks that app_version is a semantic version. If it is not,
 * it throws std::runtime_error, so startup stops before any part of the context is built.
 */
#include "config/generated_context.h"

#include <stdexcept>

#include "assets/serve.h"
#include "config/build_settings.h"
#include "config/permissions.h"
#include "config/pinned_certificate.h"
#include "config/settings.h"
#include "config/window_icon.h"
#include "embedded/pinned_certificate_pem.h"
#include "update/semver.h"

namespace zr::config {
namespace {

void require_semantic_version(std::string_view version) {
    if (!update::Semver::parse(version)) {
        throw std::runtime_error("the application version " + std::string(version) +
                                 " is not a semantic version");
    }
}

}  // namespace

platform::shell::AssetProvider asset_provider(const assets::AssetTable& table) {
    // The provider keeps a reference to table, which must outlive the context. Each request is
    // answered by serve with local_origin, and the answer's type and body are moved into the
    // response.
    return [&table](std::string_view uri) {
        assets::AssetAnswer answer = assets::serve(table, uri, platform::shell::local_origin);
        return platform::shell::AssetResponse{answer.status, std::move(answer.mime_type),
                                              std::move(answer.body)};
    };
}

platform::shell::Context make_context(const assets::AssetTable& table, std::string_view icon_png) {
    require_semantic_version(app_version);
    platform::shell::Context context;
    context.package = package_info();
    context.app_identifier = std::string(app_identifier);
    context.assets = asset_provider(table);
    context.default_window_icon = window_icon(icon_png);
    context.permissions = permissions();
    context.plugins["updater"] = updater_settings();
    context.pinned_certificate =
        pinned_certificate(build::radio_host, zr::embedded::pinned_certificate_pem());
    return context;
}

// make_context takes the icon bytes as a parameter, so it can also be called with other PNG data;
// this passes the embedded icon.
platform::shell::Context generated_context(const assets::AssetTable& table) {
    return make_context(table, embedded_window_icon_png());
}

}  // namespace zr::config
