#include "shell/gtk/uri.h"

#include <glib.h>

#include <string>

#include "ownership/ownership.h"
#include "shell/context.h"

namespace platform::shell::gtk {
namespace {

using UriPtr = ownership::Owned<GUri, g_uri_unref>;

UriPtr parse(std::string_view text) {
    std::string copy(text);
    // The copy supplies the NUL terminator that g_uri_parse needs; text that does not parse gives
    // a null pointer, which every check below treats as no match.
    return UriPtr(g_uri_parse(copy.c_str(), G_URI_FLAGS_ENCODED, nullptr));
}

bool equals_ignoring_case(const char* text, std::string_view expected) {
    // The prefix compare plus the check for the end of text makes this exact: "https" against
    // "http" fails because text[4] is 's'. A null text, such as a missing host, fails too.
    return text != nullptr && g_ascii_strncasecmp(text, expected.data(), expected.size()) == 0 &&
           text[expected.size()] == '\0';
}

}  // namespace

bool is_local_origin(std::string_view text) {
    UriPtr uri = parse(text);
    // GUri reports -1 when the address names no port, and a null userinfo when it has none.
    return uri && equals_ignoring_case(g_uri_get_scheme(uri.get()), local_scheme) &&
           equals_ignoring_case(g_uri_get_host(uri.get()), local_host) &&
           g_uri_get_port(uri.get()) == -1 && g_uri_get_userinfo(uri.get()) == nullptr;
}

bool is_web_address(std::string_view text) {
    UriPtr uri = parse(text);
    if (!uri) {
        return false;
    }
    const char* scheme = g_uri_get_scheme(uri.get());
    const char* host = g_uri_get_host(uri.get());
    return (equals_ignoring_case(scheme, "http") || equals_ignoring_case(scheme, "https")) &&
           host != nullptr && host[0] != '\0';
}

NavigationVerdict classify_navigation(std::string_view uri) {
    // The local origin is checked first, so it stays in the window even if it would also pass as a
    // web address.
    if (is_local_origin(uri)) {
        return NavigationVerdict::stay;
    }
    return is_web_address(uri) ? NavigationVerdict::open_browser : NavigationVerdict::drop;
}

}  // namespace platform::shell::gtk
