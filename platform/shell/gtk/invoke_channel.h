#pragma once
// The invoke bridge of one window: messages {key, cmd, args} that the page posts to its script
// message handler, handed to the core, whose answer settles the page's promise.
//
// The page sends {key, cmd, args} with args as JSON text of its own, so that the command sees the
// arguments exactly as sent. The answer's text is made on the thread that answers; a large one
// reaches the page through LargeReplies, so that the UI thread only hands over a short text.
//
// Trust model: the message handler lives in the shell's own script world, whose one script, the
// relay, runs only in the top frame of pages at the local origin (page_scripts.h); a frame of
// another origin has no way to it. Then the core checks the invoke key, which only those pages
// receive, and the permission for the window's label. Whether the page is at the local origin is
// read from the web view's current address, never from the message.

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "ownership/ownership.h"
#include "shell/app_core.h"
#include "shell/gtk/large_replies.h"
#include "shell/invoke_message.h"

namespace platform::shell::gtk {

class InvokeChannel {
  public:
    InvokeChannel(AppCore& core, std::string window_label, WebKitUserContentManager* manager,
                  WebKitWebView* view, std::shared_ptr<LargeReplies> large_replies);
    InvokeChannel(const InvokeChannel&) = delete;
    InvokeChannel& operator=(const InvokeChannel&) = delete;
    ~InvokeChannel();

    void receive(JSCValue* value, WebKitScriptMessageReply* reply);

  private:
    AppCore& core_;
    std::string window_label_;
    ownership::GObjectPtr<WebKitUserContentManager> manager_;
    WebKitWebView* view_;
    std::shared_ptr<LargeReplies> large_replies_;
    ownership::SignalConnection received_;
};

}  // namespace platform::shell::gtk
