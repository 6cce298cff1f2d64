/*
 * Receives the page's script messages on the invoke channel, hands them to the core, and settles
 * the page's promise with the answer. The constructor connects the reply-carrying message signal
 * and registers the handler in the shell's script world; the destructor disconnects and
 * unregisters them. Each message's reply is held in a shared PendingReply from the moment it
 * arrives. A malformed message is answered at once on the UI thread. A decoded one goes to the
 * core with a callback that builds the page's text on whatever thread calls it and posts only the
 * settling to the UI thread.
 */
#include "shell/gtk/invoke_channel.h"

#include <memory>

#include "shell/gtk/page_scripts.h"
#include "shell/gtk/ui_thread.h"
#include "shell/gtk/uri.h"

namespace platform::shell::gtk {
namespace {

using ownership::CharPtr;
using ownership::connect_signal;
using ownership::GObjectPtr;

// A page's pending answer. WebKit objects are touched on the UI thread only, and the last
// reference may be dropped on a worker, so the deleter hops to the UI thread.
struct PendingReply {
    ownership::Owned<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
    GObjectPtr<JSCContext> context;

    // Takes its own references to the reply and the script context, so both outlive the signal
    // handler that supplied them.
    PendingReply(WebKitScriptMessageReply* message_reply, JSCContext* js_context)
        : reply(webkit_script_message_reply_ref(message_reply)),
          context(GObjectPtr<JSCContext>::retain(js_context)) {}

    // Turns text into a script string in the message's own context and answers the page with it;
    // both callers run it on the UI thread.
    void settle(const std::string& text) const {
        auto value = GObjectPtr<JSCValue>::adopt(jsc_value_new_string(context.get(), text.c_str()));
        webkit_script_message_reply_return_value(reply.get(), value.get());
    }
};

// Deletes at once when already on the UI thread; otherwise the raw pointer is moved into a
// UI-thread task, so the WebKit references are released there.
void delete_on_ui_thread(PendingReply* pending) {
    if (on_ui_thread()) {
        std::unique_ptr<PendingReply> owned(pending);
        return;
    }
    ui_dispatch([pending] { std::unique_ptr<PendingReply> owned(pending); });
}

// Whichever copy of the shared pointer is released last, on whatever thread, the deleter sends the
// destruction to the UI thread.
std::shared_ptr<PendingReply> hold(WebKitScriptMessageReply* reply, JSCValue* value) {
    using Owned = std::unique_ptr<PendingReply, decltype(&delete_on_ui_thread)>;
    return Owned(std::make_unique<PendingReply>(reply, jsc_value_get_context(value)).release(),
                 delete_on_ui_thread);
}

Invoke::Reply reply_to(std::shared_ptr<PendingReply> pending,
                       std::shared_ptr<LargeReplies> large_replies) {
    // Encoding and any parking of a large answer happen on the calling thread, so only the short
    // resulting text crosses to the UI thread.
    return [pending = std::move(pending), large_replies = std::move(large_replies)](
               bool ok, const std::string& json_text) {
        std::string text = reply_for_page(*large_replies, encode_reply(ok, json_text));
        // The task keeps its own copy of pending, so the reply lives until settle runs even if the
        // callback is destroyed first.
        ui_dispatch([pending, text = std::move(text)] { pending->settle(text); });
    };
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                    gpointer data) noexcept {
    // Returning TRUE tells WebKit that this handler answers the reply, either at once or later
    // through the core.
    static_cast<InvokeChannel*>(data)->receive(value, reply);
    return TRUE;
}

}  // namespace

InvokeChannel::InvokeChannel(AppCore& core, std::string window_label,
                             WebKitUserContentManager* manager, WebKitWebView* view,
                             std::shared_ptr<LargeReplies> large_replies)
    : core_(core),
      window_label_(std::move(window_label)),
      manager_(GObjectPtr<WebKitUserContentManager>::retain(manager)),
      view_(view),
      large_replies_(std::move(large_replies)) {
    // The signal detail limits the connection to messages posted to this channel's handler.
    std::string signal = std::string("script-message-with-reply-received::") + invoke_channel_name;
    received_ = connect_signal(manager, signal.c_str(), on_message, this);
    // The handler name and world here must match those passed to the unregister call in the
    // destructor.
    webkit_user_content_manager_register_script_message_handler_with_reply(
        manager, invoke_channel_name, invoke_world_name);
}

InvokeChannel::~InvokeChannel() {
    // Disconnected first, so no further message reaches this object once it starts to go away.
    received_.disconnect();
    webkit_user_content_manager_unregister_script_message_handler_in_world(
        manager_.get(), invoke_channel_name, invoke_world_name);
}

void InvokeChannel::receive(JSCValue* value, WebKitScriptMessageReply* reply) {
    // Held before decoding, so every path, including a malformed message, settles the same reply.
    std::shared_ptr<PendingReply> pending = hold(reply, value);
    DecodedMessage message;
    if (jsc_value_is_string(value)) {
        CharPtr text(jsc_value_to_string(value));
        message = decode_message(text.get());
    } else {
        // A value that is not a string is refused without decoding.
        message.error = malformed_invoke_message;
    }
    if (!message.error.empty()) {
        // This is the signal handler on the UI thread, so the decode error can be settled directly
        // without dispatching.
        pending->settle(encode_reply(false, Json(message.error).dump()));
        return;
    }
    // The origin flag comes from the view's address at the moment of receipt; a null address
    // counts as not local.
    const char* address = webkit_web_view_get_uri(view_);
    core_.handle_page_message(PageMessage{
        .window_label = window_label_,
        .local_origin = address != nullptr && is_local_origin(address),
        .key = std::move(message.key),
        .command = std::move(message.command),
        .args = std::move(message.args),
        .reply = reply_to(std::move(pending), large_replies_),
        .args_text = std::move(message.args_text),
    });
}

}  // namespace platform::shell::gtk
