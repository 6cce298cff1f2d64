#include "update/url.h"

#include "net/curl.h"

namespace zr::update {
namespace {

Result<std::string> url_part(CURLU* url, CURLUPart part) {
    char* raw = nullptr;
    CURLUcode code = curl_url_get(url, part, &raw, 0);
    net::CurlString text(raw);
    if (code != CURLUE_OK) {
        return make_error(curl_url_strerror(code));
    }
    return std::string(text.get());
}

}  // namespace

Result<UrlParts> parse_url(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) {
        return make_error("invalid URL: it holds a NUL character");
    }
    net::CurlUrl url(curl_url());
    if (!url) {
        return make_error("invalid URL: out of memory");
    }
    CURLUcode code = curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), 0);
    if (code != CURLUE_OK) {
        return make_error(std::string("invalid URL: ") + curl_url_strerror(code));
    }
    auto scheme = url_part(url.get(), CURLUPART_SCHEME);
    if (!scheme) {
        return make_error("invalid URL: " + scheme.error().message);
    }
    auto host = url_part(url.get(), CURLUPART_HOST);
    return UrlParts{std::move(scheme).value(), host ? std::move(host).value() : std::string()};
}

}  // namespace zr::update
