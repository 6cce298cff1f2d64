/*
 * Builds and drives one HTTP request, hop by hop, on a libcurl easy handle. create checks the URL,
 * method and headers, turns credentials in the URL into a basic authorization header and makes the
 * Transfer. The engine calls configure before each add to the multi handle and finish when a hop
 * ends. finish either answers through done or, for a redirect it can follow, rewrites the call for
 * the next hop and returns redirected so the engine configures and adds it again. on_body and
 * on_header gather the response during a hop; answer clears done_ so the callback runs at most
 * once.
 */
#include "bridge/http_transfer.h"

#include <algorithm>
#include <array>

#include "bridge/http_token.h"
#include "bridge/text_codec.h"

namespace zr::bridge {
namespace {

// Dropped when a 301, 302 or 303 turns the request into a GET without a body.
constexpr std::array<std::string_view, 4> body_headers = {"content-type", "content-length",
                                                          "content-encoding", "transfer-encoding"};
// Dropped when a redirect leads to another authority.
constexpr std::array<std::string_view, 4> credential_headers = {
    "authorization", "cookie", "proxy-authorization", "www-authenticate"};
// How the message is framed and carried is the transfer's business: a page's value for one of
// these is dropped, as a browser's fetch drops it.
constexpr std::array<std::string_view, 4> transfer_owned_headers = {
    "content-length", "transfer-encoding", "host", "connection"};

constexpr std::string_view body_too_large_text = "response body larger than 64 MiB";
// Keeps the error text true to the bound if the bound changes.
static_assert(max_response_body_bytes == std::size_t{64} << 20, "the text names the bound");

bool is_redirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool has_header(const HeaderList& headers, std::string_view name) {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& header) { return header.first == name; });
}

template <std::size_t N>
void remove_headers(HeaderList& headers, const std::array<std::string_view, N>& names) {
    std::erase_if(headers, [&](const auto& header) {
        return std::find(names.begin(), names.end(), header.first) != names.end();
    });
}

// Lower-case names without the transfer's own; nothing when a name or value cannot go out in
// HTTP.
std::optional<HeaderList> checked_headers(const HeaderList& headers) {
    HeaderList checked;
    checked.reserve(headers.size());
    for (const auto& [name, value] : headers) {
        // Validity is checked before anything else, so one bad name or value fails the whole
        // request; names are lower-cased before transfer_owned_headers are removed, so "Host" and
        // "HOST" are dropped too.
        if (!is_token(name) || !is_header_value(value)) {
            return std::nullopt;
        }
        checked.emplace_back(ascii_lower(name), value);
    }
    remove_headers(checked, transfer_owned_headers);
    return checked;
}

// libcurl drops a header given as "name:", so an empty value is written as "name;".
std::string header_line(const std::string& name, const std::string& value) {
    // ("x-a", "") gives "x-a;" and ("x-a", "1") gives "x-a: 1".
    return value.empty() ? name + ";" : name + ": " + value;
}

}  // namespace

shell::Result<std::unique_ptr<Transfer>> Transfer::create(HttpCall call,
                                                          const HttpClientOptions& options,
                                                          HttpDone done) {
    // The message is built before call is consumed and names the address as the caller gave it.
    std::string failed = "error building request for url (" + call.url + ")";
    auto url = parse_http_url(call.url);
    auto headers = checked_headers(call.headers);
    if (!url || !headers || !is_token(call.method)) {
        return shell::make_error(failed);
    }
    call.headers = std::move(*headers);
    if (url->credentials) {
        // Credentials from the URL go in at the front of the list, ahead of any authorization
        // header the page gave.
        call.headers.insert(call.headers.begin(),
                            {"authorization", "Basic " + base64_encode(*url->credentials)});
    }
    auto transfer = std::make_unique<Transfer>(Key{}, std::move(call), std::move(*url), options,
                                               std::move(done));
    // curl_easy_init can return null; that is reported with the same text.
    if (!transfer->easy_) {
        return shell::make_error(failed);
    }
    return transfer;
}

Transfer::Transfer(Key, HttpCall call, HttpUrl url, const HttpClientOptions& options, HttpDone done)
    : options_(options),
      easy_(curl_easy_init()),
      call_(std::move(call)),
      url_(std::move(url)),
      done_(std::move(done)) {}

Transfer::~Transfer() = default;

void Transfer::configure() {
    CURL* easy = easy_.get();
    // The reset clears every option of the previous hop, so each hop is set up from scratch with
    // its own URL, the proxy for its own scheme, and the method and headers follow may have
    // changed.
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_URL, url_.text.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options_.user_agent.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, options_.proxies.for_scheme(url_.scheme).c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, options_.proxies.no_proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, long{options_.connect_timeout.count()});
    // With a limit of 1 byte per second over stall_timeout, a transfer that receives nothing for
    // that long fails.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, long{options_.stall_timeout.count()});
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, long{options_.tcp_keepalive.count()});
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, long{options_.tcp_keepalive.count()});
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, long{options_.idle_connection_lifetime.count()});
    net::read_system_certificates_once(easy);
    net::trust_extra_certificates(easy, options_.extra_certificates);
    build_header_list();
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list_.get());
    apply_method();
    // Per-hop response state is cleared so nothing from a redirect response carries into the next
    // hop.
    head_received_ = false;
    body_too_large_ = false;
    body_.clear();
}

void Transfer::build_header_list() {
    // Rebuilt each hop from call_.headers, since follow may have removed some of them.
    header_list_.reset();
    for (const auto& [name, value] : call_.headers) {
        static_cast<void>(net::append_header(header_list_, header_line(name, value)));
    }
    // Headers that libcurl would add on its own and the request does not ask for.
    if (!has_header(call_.headers, "content-type")) {
        // A header with nothing after the colon makes libcurl leave out its own header of that
        // name, here the type it would add for POSTFIELDS.
        static_cast<void>(net::append_header(header_list_, "Content-Type:"));
    }
    if (!has_header(call_.headers, "expect")) {
        static_cast<void>(net::append_header(header_list_, "Expect:"));
    }
}

void Transfer::apply_method() {
    CURL* easy = easy_.get();
    const std::string& method = call_.method;
    if (method == "HEAD") {
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        return;
    }
    // A body or a POST sets POSTFIELDS, which makes libcurl send POST; an empty body serves a POST
    // without data. Other methods then replace the method name, so PUT with a body is POSTFIELDS
    // plus CUSTOMREQUEST "PUT", and GET with a body needs CUSTOMREQUEST "GET".
    if (call_.body || method == "POST") {
        const std::string& body = call_.body ? *call_.body : std::string();
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.size()));
        // POSTFIELDS keeps the pointer without copying, so it points into call_.body, which lives
        // as long as the transfer.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, call_.body ? call_.body->c_str() : "");
    }
    if (method != "GET" && method != "POST") {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, method.c_str());
    } else if (method == "GET" && call_.body) {
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "GET");
    }
}

std::size_t Transfer::on_body(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    std::size_t length = size * count;
    // body_ never exceeds the bound, so the subtraction is the room left and cannot overflow; with
    // 10 bytes of room, a chunk of 16 bytes is refused.
    if (length > max_response_body_bytes - transfer->body_.size()) {
        // What was read goes at once; a short count makes libcurl end the transfer.
        transfer->body_too_large_ = true;
        std::string().swap(transfer->body_);
        return 0;
    }
    transfer->body_.append(data, length);
    return length;
}

std::size_t Transfer::on_header(char* data, std::size_t size, std::size_t count, void* self) {
    auto* transfer = static_cast<Transfer*>(self);
    std::string_view line(data, size * count);
    // An empty line ends a block of headers. Only a final status of 200 or more marks the head as
    // received, so an interim 1xx block leaves it false; finish uses it to tell a send error from
    // a body error.
    if (line == "\r\n" || line == "\n") {
        long status = 0;
        curl_easy_getinfo(transfer->easy_.get(), CURLINFO_RESPONSE_CODE, &status);
        transfer->head_received_ = status >= 200;
    }
    return size * count;
}

Transfer::Next Transfer::finish(CURLcode code) {
    long status = 0;
    curl_easy_getinfo(easy_.get(), CURLINFO_RESPONSE_CODE, &status);
    // Checked before code, because the short count from on_body makes libcurl report a write error
    // that would otherwise read as a body error.
    if (body_too_large_) {
        answer(shell::make_error(failure(body_too_large_text)));
        return Next::finished;
    }
    if (code != CURLE_OK) {
        answer(shell::make_error(
            failure(head_received_ ? "error reading response body" : "error sending request")));
        return Next::finished;
    }
    char* location = nullptr;
    curl_easy_getinfo(easy_.get(), CURLINFO_REDIRECT_URL, &location);
    if (is_redirect(status) && location != nullptr) {
        // Built before follow changes url_, so the text names the address that redirected rather
        // than the target.
        std::string failed = failure("error following redirect");
        if (follow(status, location)) {
            return Next::redirected;
        }
        answer(shell::make_error(failed));
        return Next::finished;
    }
    answer(collect_result(status));
    return Next::finished;
}

bool Transfer::follow(long status, const char* location) {
    auto next = parse_http_url(location);
    // An unparsable target fails, and so does a redirect once max_redirects hops were taken: with
    // 10, the eleventh redirect is answered with an error. 307 and 308 keep method and body.
    if (!next || redirects_ >= options_.max_redirects) {
        return false;
    }
    ++redirects_;
    if (status == 301 || status == 302 || status == 303) {
        call_.body.reset();
        remove_headers(call_.headers, body_headers);
        if (call_.method != "GET" && call_.method != "HEAD") {
            call_.method = "GET";
        }
    }
    // Credentials do not follow a redirect to another authority.
    if (!same_authority(url_, *next)) {
        remove_headers(call_.headers, credential_headers);
    }
    url_ = std::move(*next);
    return true;
}

HttpResult Transfer::collect_result(long status) {
    HttpResult result;
    result.status = static_cast<std::uint16_t>(status);
    curl_header* header = nullptr;
    // Asking for request -1 gives the headers of the last request on this handle only, in the
    // order received.
    while ((header = curl_easy_nextheader(easy_.get(), CURLH_HEADER, -1, header)) != nullptr) {
        result.headers.emplace_back(ascii_lower(header->name), header->value);
    }
    // The body is moved out, so the result owns the bytes and the transfer keeps none.
    result.body = std::move(body_);
    result.url = url_.text;
    return result;
}

void Transfer::abandon() {
    answer(shell::make_error(failure("error sending request")));
}

void Transfer::answer(HttpOutcome outcome) {
    // std::exchange clears done_ before the call, so a later abandon or a second answer does
    // nothing.
    if (auto done = std::exchange(done_, nullptr)) {
        done(std::move(outcome));
    }
}

std::string Transfer::failure(std::string_view stage) const {
    return std::string(stage) + " for url (" + url_.text + ")";
}

}  // namespace zr::bridge
