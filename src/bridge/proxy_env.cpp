/*
 * Works out proxy addresses from environment variables through a lookup function: tests can pass
 * their own lookup, while proxy_settings_from_environment uses getenv. first_set takes the first
 * non-empty value among the names, in order. Scheme-specific values win, and all_proxy fills
 * whichever of the two stays empty.
 */
#include "bridge/proxy_env.h"

#include <cstdlib>

namespace zr::bridge {
namespace {

// Gives an empty string when no name has a non-empty value. The value is copied into the string.
std::string first_set(const EnvironmentLookup& lookup, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const char* value = lookup(name);
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return {};
}

}  // namespace

const std::string& ProxySettings::for_scheme(std::string_view scheme) const {
    // Any scheme other than "https" gets the http proxy.
    return scheme == "https" ? https : http;
}

ProxySettings proxy_settings_from(const EnvironmentLookup& lookup) {
    const char* request_method = lookup("REQUEST_METHOD");
    // Under CGI only lower-case http_proxy is read for http; https and the other variables are not
    // affected.
    bool under_cgi = request_method != nullptr && *request_method != '\0';
    std::string all = first_set(lookup, {"all_proxy", "ALL_PROXY"});
    ProxySettings settings;
    settings.http = under_cgi ? first_set(lookup, {"http_proxy"})
                              : first_set(lookup, {"http_proxy", "HTTP_PROXY"});
    settings.https = first_set(lookup, {"https_proxy", "HTTPS_PROXY"});
    settings.no_proxy = first_set(lookup, {"no_proxy", "NO_PROXY"});
    // With ALL_PROXY=p:1 and https_proxy=q:2, http gets p:1 and https keeps q:2.
    if (settings.http.empty()) {
        settings.http = all;
    }
    if (settings.https.empty()) {
        settings.https = all;
    }
    return settings;
}

ProxySettings proxy_settings_from_environment() {
    return proxy_settings_from([](const char* name) { return std::getenv(name); });
}

}  // namespace zr::bridge
