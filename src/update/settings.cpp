/*
 * Converts the configuration's updater object into UpdaterSettings. Each member's reader returns a
 * default when the member is absent, and an error naming the member when its shape is wrong. All
 * readers run before any result is used. A bad pubkey is reported first; otherwise first_error
 * picks the first failure in the order endpoints, installer_args, install_mode, then the two
 * flags. The https check runs last, on the filled settings.
 */
#include "update/settings.h"

#include "update/url.h"

namespace zr::update {
namespace {

Error shape_error(const char* member, const char* expected) {
    return make_error(std::string("updater settings: `") + member + "` must be " + expected);
}

Result<std::vector<std::string>> text_list(const Json& json, const char* member, bool required) {
    auto found = json.find(member);
    if (found == json.end()) {
        if (required) {
            return shape_error(member, "given");
        }
        // An absent optional list reads the same as [].
        return std::vector<std::string>{};
    }
    if (!found->is_array()) {
        return shape_error(member, "a list of texts");
    }
    std::vector<std::string> texts;
    for (const Json& item : *found) {
        if (!item.is_string()) {
            return shape_error(member, "a list of texts");
        }
        texts.push_back(item.get<std::string>());
    }
    return texts;
}

Result<bool> flag(const Json& json, const char* member) {
    auto found = json.find(member);
    if (found == json.end()) {
        return false;
    }
    if (!found->is_boolean()) {
        return shape_error(member, "true or false");
    }
    return found->get<bool>();
}

Result<InstallMode> install_mode(const Json& json) {
    auto found = json.find("install_mode");
    if (found == json.end()) {
        return InstallMode::passive;
    }
    // Only these three exact texts match. A value of any other type, such as a number, also falls
    // through to the error.
    if (*found == "passive") {
        return InstallMode::passive;
    }
    if (*found == "basicUi") {
        return InstallMode::basic_ui;
    }
    if (*found == "quiet") {
        return InstallMode::quiet;
    }
    return shape_error("install_mode", "\"passive\", \"basicUi\" or \"quiet\"");
}

// An endpoint that does not parse is left to the check, which reports it.
Status check_endpoints(const UpdaterSettings& settings) {
    if (settings.allow_insecure_transport) {
        return {};
    }
    for (const std::string& endpoint : settings.endpoints) {
        auto scheme = url_scheme(endpoint);
        // Any scheme other than exactly https, such as http, fails the whole settings.
        if (scheme && scheme.value() != "https") {
            return make_error(insecure_endpoint_error);
        }
    }
    return {};
}

}  // namespace

Result<UpdaterSettings> parse_updater_settings(const Json& json) {
    if (!json.is_object()) {
        return make_error("updater settings: expected an object");
    }
    UpdaterSettings settings;
    auto endpoints = text_list(json, "endpoints", true);
    auto installer_args = text_list(json, "installer_args", false);
    auto mode = install_mode(json);
    auto insecure = flag(json, "allow_insecure_transport");
    auto downgrades = flag(json, "allow_downgrades");
    auto pubkey = json.find("pubkey");
    // A missing pubkey, or one that is not text, is reported ahead of errors in any other member.
    if (pubkey == json.end() || !pubkey->is_string()) {
        return shape_error("pubkey", "a text");
    }
    if (auto error = first_error(endpoints, installer_args, mode, insecure, downgrades)) {
        return *error;
    }
    settings.endpoints = std::move(endpoints).value();
    settings.pubkey = pubkey->get<std::string>();
    settings.install_mode = mode.value();
    settings.installer_args = std::move(installer_args).value();
    settings.allow_insecure_transport = insecure.value();
    settings.allow_downgrades = downgrades.value();
    // This runs after allow_insecure_transport is set, because that flag turns the check off.
    if (auto status = check_endpoints(settings); !status) {
        return status.error();
    }
    return settings;
}

}  // namespace zr::update
