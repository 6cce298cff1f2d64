/*
 * Serves the custom scheme for GTK web views. register_on passes this object as the callback data,
 * so on_request can forward each request to handle. handle answers a parked large reply, or else
 * asks the asset provider, and finish wraps the answer's body in a GBytes-backed stream as the
 * response.
 */
#include "shell/gtk/asset_scheme.h"

#include <memory>
#include <string>

#include "ownership/ownership.h"

namespace platform::shell::gtk {
namespace {

using ownership::BytesPtr;
using ownership::ErrorPtr;
using ownership::GObjectPtr;

void on_request(WebKitURISchemeRequest* request, gpointer data) noexcept {
    // data is the AssetScheme that register_on passed in.
    static_cast<AssetScheme*>(data)->handle(request);
}

const char* reason_phrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        // Any other status gets an empty reason phrase.
        default:
            return "";
    }
}

// A GBytes that owns the body without copying it.
BytesPtr bytes_of(std::string body) {
    // The string moves to the heap so its buffer stays put. The free function deletes it once GLib
    // drops the last reference to the bytes.
    auto owned = std::make_unique<std::string>(std::move(body));
    const char* data = owned->data();
    std::size_t size = owned->size();
    return BytesPtr(g_bytes_new_with_free_func(
        data, size,
        [](gpointer text) noexcept {
            std::unique_ptr<std::string>(static_cast<std::string*>(text));
        },
        owned.release()));
}

void finish_with_error(WebKitURISchemeRequest* request, const char* message) {
    ErrorPtr error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, message));
    webkit_uri_scheme_request_finish_error(request, error.get());
}

void finish(WebKitURISchemeRequest* request, AssetResponse answer) {
    // The length is read before the body is moved out of answer.
    std::size_t length = answer.body.size();
    BytesPtr bytes = bytes_of(std::move(answer.body));
    auto stream =
        GObjectPtr<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
    auto response = GObjectPtr<WebKitURISchemeResponse>::adopt(
        webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(length)));
    webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status),
                                          reason_phrase(answer.status));
    webkit_uri_scheme_response_set_content_type(response.get(), answer.mime_type.c_str());
    webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void AssetScheme::register_on(WebKitWebContext* context) {
    std::string scheme(local_scheme);
    // No destroy function is given, so the context never frees this object.
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, this, nullptr);
}

void AssetScheme::handle(WebKitURISchemeRequest* request) {
    // Only our own web views use this context, so every request comes from one of our pages.
    if (webkit_uri_scheme_request_get_web_view(request) == nullptr) {
        finish_with_error(request, "the request has no web view");
        return;
    }
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Reply addresses are checked before the provider, so the provider never sees them. A reply
    // that is no longer parked gets a 404.
    if (path != nullptr && LargeReplies::is_reply_path(path)) {
        auto text = large_replies_->take(path);
        finish(request, text ? AssetResponse{200, "application/json", std::move(*text)}
                             : AssetResponse{404, "text/plain", "no such answer"});
        return;
    }
    AssetResponse answer;
    try {
        answer = provider_(webkit_uri_scheme_request_get_uri(request));
    } catch (const std::exception& error) {
        answer =
            AssetResponse{500, "text/plain", std::string("asset provider failed: ") + error.what()};
    }
    finish(request, std::move(answer));
}

}  // namespace platform::shell::gtk
