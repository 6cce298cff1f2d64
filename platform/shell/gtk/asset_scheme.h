#pragma once
// The handler of the local origin's scheme: every request of a page at zentrova://app.localhost
// is answered from the asset provider with its status, MIME type and body, except the
// addresses of large invoke answers, which are answered with the parked text.

#include <webkit2/webkit2.h>

#include <memory>

#include "shell/context.h"
#include "shell/gtk/large_replies.h"

namespace platform::shell::gtk {

class AssetScheme {
  public:
    AssetScheme(AssetProvider provider, std::shared_ptr<LargeReplies> large_replies)
        : provider_(std::move(provider)), large_replies_(std::move(large_replies)) {}
    AssetScheme(const AssetScheme&) = delete;
    AssetScheme& operator=(const AssetScheme&) = delete;

    // Registers this handler for the local scheme on context; this must outlive context.
    void register_on(WebKitWebContext* context);
    void handle(WebKitURISchemeRequest* request);

  private:
    AssetProvider provider_;
    std::shared_ptr<LargeReplies> large_replies_;
};

}  // namespace platform::shell::gtk
