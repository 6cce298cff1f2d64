#pragma once
// The one web context and website data manager of the program (never WebKit's default context):
// the local origin's scheme, its security flags, where page data lives, the development
// certificate pin, and whether its views paint without compositing (where GL is software).

#include <webkit2/webkit2.h>

#include <memory>
#include <string>

#include "shell/context.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/gobject_ptr.h"
#include "shell/result.h"

namespace platform::shell::gtk {

struct DataFolders {
    std::string data;   // localStorage, IndexedDB
    std::string cache;  // HTTP and media caches
};

// The XDG data and cache folders joined with app_identifier.
DataFolders data_folders_for(const std::string& app_identifier);

class WebEnvironment {
  public:
    static Result<std::unique_ptr<WebEnvironment>> create(const Context& context,
                                                          bool software_gl = false);
    WebEnvironment(const WebEnvironment&) = delete;
    WebEnvironment& operator=(const WebEnvironment&) = delete;
    ~WebEnvironment();

    WebKitWebContext* context() const { return context_.get(); }
    WebKitWebsiteDataManager* data_manager() const { return data_manager_.get(); }
    // Software GL draws every composited frame on the CPU, a whole window each time; painting
    // without compositing redraws only what changed.
    bool paints_without_compositing() const { return software_gl_; }

    explicit WebEnvironment(AssetProvider provider) : scheme_(std::move(provider)) {}

  private:
    Status pin_certificate(const PinnedCertificate& pin);

    AssetScheme scheme_;
    GObjectPtr<WebKitWebsiteDataManager> data_manager_;
    GObjectPtr<WebKitWebContext> context_;
    bool software_gl_ = false;
};

}  // namespace platform::shell::gtk
