/*
 * Extracts an address's scheme by parsing the whole address with libcurl's URL API. Any parse
 * failure becomes an "invalid URL" error carrying libcurl's text.
 */
#include "update/url.h"

#include "net/curl.h"

namespace zr::update {

Result<std::string> url_scheme(std::string_view text) {
    // c_str() below would cut the text at an embedded NUL, so curl would parse only a prefix; such
    // text is refused first.
    if (text.find('\0') != std::string_view::npos) {
        return make_error("invalid URL: it holds a NUL character");
    }
    net::CurlUrl url(curl_url());
    if (!url) {
        return make_error("invalid URL: out of memory");
    }
    CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0);
    char* raw = nullptr;
    if (code == CURLUE_OK) {
        code = curl_url_get(url.get(), CURLUPART_SCHEME, &raw, 0);
    }
    // Wrapped even on failure, when raw is still null, so the string curl allocated is freed on
    // every return.
    net::CurlString scheme(raw);
    if (code != CURLUE_OK) {
        return make_error(std::string("invalid URL: ") + curl_url_strerror(code));
    }
    return std::string(scheme.get());
}

}  // namespace zr::update
