#pragma once
// The handler of the local origin's scheme: every request of a page at zentrova://app.localhost
// is answered from the asset provider with its status, MIME type and body.

#include <webkit2/webkit2.h>

#include "shell/context.h"

namespace platform::shell::gtk {

class AssetScheme {
  public:
    explicit AssetScheme(AssetProvider provider) : provider_(std::move(provider)) {}
    AssetScheme(const AssetScheme&) = delete;
    AssetScheme& operator=(const AssetScheme&) = delete;

    // Registers this handler for the local scheme on context; this must outlive context.
    void register_on(WebKitWebContext* context);
    void handle(WebKitURISchemeRequest* request);

  private:
    AssetProvider provider_;
};

}  // namespace platform::shell::gtk
