#pragma once
// Proxies from the environment, read once when the client is built.
//
// Each variable is looked up in lower case first, then in upper case; an empty value counts as
// unset. http addresses use http_proxy / HTTP_PROXY, https addresses https_proxy / HTTPS_PROXY,
// and both fall back to all_proxy / ALL_PROXY. no_proxy / NO_PROXY lists the hosts reached
// directly (libcurl's syntax: comma-separated names, domain suffixes, addresses, "*").
//
// libcurl on its own ignores upper-case HTTP_PROXY, because a CGI program finds the client's
// "Proxy:" request header there. This program is no CGI program, so HTTP_PROXY is honoured,
// except when REQUEST_METHOD is set and not empty, the sign of running under CGI.

#include <functional>
#include <string>
#include <string_view>

namespace zr::bridge {

struct ProxySettings {
    std::string http;   // proxy for http addresses, empty for none
    std::string https;  // proxy for https addresses, empty for none
    std::string no_proxy;

    // The proxy for an address with this scheme ("http" or "https"), empty for a direct
    // connection.
    const std::string& for_scheme(std::string_view scheme) const;
};

using EnvironmentLookup = std::function<const char*(const char* name)>;

ProxySettings proxy_settings_from(const EnvironmentLookup& lookup);
ProxySettings proxy_settings_from_environment();

}  // namespace zr::bridge
