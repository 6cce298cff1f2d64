/*
 * Builds the updater's configuration from the application context and the fixed platform values,
 * then stores it as managed state when the plug-in is initialized. A missing or unparsable
 * "updater" entry fails initialization and returns that error. Nothing is stored in that case.
 */
#include "update/updater_plugin.h"

#include <cstdlib>

namespace zr::update {

shell::Result<UpdaterConfig> updater_config(const shell::Context& context,
                                            const UpdatePlatform& platform) {
    auto found = context.plugins.find("updater");
    if (found == context.plugins.end()) {
        return shell::make_error("updater settings: missing from the application context");
    }
    auto settings = parse_updater_settings(*found);
    if (!settings) {
        return settings.error();
    }
    UpdaterConfig config;
    config.settings = std::move(settings).value();
    config.current_version = context.package.version;
    config.app_name = context.package.name;
    config.target = platform.target;
    config.arch = platform.arch;
    config.installer_kind = platform.installer_kind;
    // Copied only when the context pins a certificate; otherwise extra_certificates stays empty.
    if (context.pinned_certificate) {
        config.extra_certificates = context.pinned_certificate->pem;
    }
    // Read once while the configuration is built. An unset SYSTEMROOT leaves system_root empty
    // rather than holding an empty string.
    if (const char* root = std::getenv("SYSTEMROOT")) {
        config.system_root = root;
    }
    return config;
}

shell::Status UpdaterPlugin::initialize(shell::AppHandle& app, const shell::Context& context) {
    auto config = updater_config(context, platform_);
    if (!config) {
        return config.error();
    }
    app.manage<UpdaterState>(UpdaterState{std::move(config).value()});
    return {};
}

std::unique_ptr<shell::Plugin> updater_plugin(UpdatePlatform platform) {
    return std::make_unique<UpdaterPlugin>(std::move(platform));
}

}  // namespace zr::update
