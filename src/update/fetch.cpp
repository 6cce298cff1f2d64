/*
 * Performs one blocking GET with a fresh easy handle. The options set the protocols, limits and
 * trusted certificates; two callbacks fill one Transfer with the body and the reason phrase; the
 * status is read once the transfer has succeeded. The body limit is enforced twice, by libcurl
 * from the announced size and by the body callback as data arrives, and both give the same error.
 */
#include "update/fetch.h"

#include <algorithm>
#include <cctype>

#include "net/curl.h"
#include "update/http_status.h"

namespace zr::update {
namespace {

// Lives on http_get's stack and reaches both callbacks as their user pointer.
struct Transfer {
    HttpReply reply;
    std::size_t max_body = 0;
    bool too_large = false;
};

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::size_t length = size * count;
    // The subtraction cannot wrap, because the body never grows past max_body. Example: with
    // max_body 10 and 8 bytes held, a chunk of 3 is over the 2 that are left.
    if (length > transfer->max_body - transfer->reply.body.size()) {
        transfer->too_large = true;
        return 0;  // aborts the transfer
    }
    transfer->reply.body.insert(transfer->reply.body.end(), data, data + length);
    return length;
}

// Every response of a redirect chain starts with its status line; the last one counts.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // Example: a 301 followed by a 200 sets the reason twice, and the second one stays.
    if (line.substr(0, 5) == "HTTP/") {
        transfer->reply.reason = reason_phrase_of(line);
    }
    return size * count;
}

bool same_name(std::string_view a, std::string_view b) {
    // The four-iterator equal also compares lengths, so "Accept" and "Accept-Encoding" differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) ==
               std::tolower(static_cast<unsigned char>(y));
    });
}

Result<net::CurlSlist> header_list(const Headers& headers) {
    // With no headers the list stays a null pointer, which CURLOPT_HTTPHEADER takes as no custom
    // headers.
    net::CurlSlist list;
    for (const Header& header : headers) {
        if (!net::append_header(list, header.name + ": " + header.value)) {
            return make_error("out of memory");
        }
    }
    return list;
}

void set_up(CURL* easy, const std::string& url, const FetchOptions& options, curl_slist* headers,
            Transfer& transfer, char* error_buffer) {
    // Redirects get the same protocols, so a redirect cannot step down to plain http unless plain
    // http is allowed.
    const char* protocols = options.allow_insecure_transport ? "http,https" : "https";
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    // Keeps libcurl from using signals, which libcurl requires when it runs outside the main
    // thread.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.timeout.count()));
    // Lets libcurl refuse a response whose announced size is already too large, before any body
    // arrives.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.max_body));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_buffer);
    // An empty PEM leaves the handle's trust unchanged.
    net::trust_extra_certificates(easy, options.extra_certificates);
}

}  // namespace

Headers with_default_accept(Headers headers, std::string_view accept) {
    // Example: a header "accept: text/html" stops the default from being added; with no Accept
    // header, "Accept: <accept>" is appended last.
    bool has_accept = std::any_of(headers.begin(), headers.end(), [](const Header& header) {
        return same_name(header.name, "Accept");
    });
    if (!has_accept) {
        headers.push_back({"Accept", std::string(accept)});
    }
    return headers;
}

Result<HttpReply> http_get(const std::string& url, const Headers& headers,
                           const FetchOptions& options) {
    net::ensure_curl_initialized();
    net::CurlEasy easy(curl_easy_init());
    auto list = header_list(headers);
    // A failed handle and a header list that ran out of memory give the same error.
    if (!easy || !list) {
        return make_error("cannot set up the HTTP client");
    }
    Transfer transfer;
    transfer.max_body = options.max_body;
    // The buffer must outlive curl_easy_perform, which writes into it on failure; it stays empty
    // on success.
    char error_buffer[CURL_ERROR_SIZE] = {};
    set_up(easy.get(), url, options, list.value().get(), transfer, error_buffer);
    CURLcode code = curl_easy_perform(easy.get());
    // This is checked before the general error, because the body callback's abort makes perform
    // fail with a write error.
    if (transfer.too_large || code == CURLE_FILESIZE_EXCEEDED) {
        return make_error("the response is larger than " + std::to_string(options.max_body) +
                          " bytes");
    }
    if (code != CURLE_OK) {
        return make_error(error_buffer[0] != '\0' ? error_buffer : curl_easy_strerror(code));
    }
    // Only a finished transfer reaches this point, so any status, 404 and 500 included, comes back
    // as a reply.
    curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &transfer.reply.status);
    return std::move(transfer.reply);
}

}  // namespace zr::update
