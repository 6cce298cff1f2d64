#pragma once
// The one web context and website data manager of the program (never WebKit's default context):
// the local origin's scheme, its security flags, where page data lives, the cache model (a small
// disk cache), the development certificate pin, the large invoke answers the scheme serves,
// and whether its views paint without compositing (where GL is software).

#include <webkit2/webkit2.h>

#include <memory>
#include <optional>
#include <string>

#include "ownership/ownership.h"
#include "shell/context.h"
#include "shell/gtk/asset_scheme.h"
#include "shell/gtk/large_replies.h"
#include "shell/gtk/web_process_bus.h"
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
    static Result<std::unique_ptr<WebEnvironment>> create(const Context& context);
    WebEnvironment(const WebEnvironment&) = delete;
    WebEnvironment& operator=(const WebEnvironment&) = delete;
    ~WebEnvironment();

    WebKitWebContext* context() const { return context_.get(); }
    WebKitWebsiteDataManager* data_manager() const { return data_manager_.get(); }
    // Where GL is software, every composited frame is drawn on the CPU, a whole window each
    // time; painting without compositing redraws only what changed. For the views made from
    // the moment it is set.
    bool paints_without_compositing() const { return paints_without_compositing_; }
    void set_paints_without_compositing(bool on) { paints_without_compositing_ = on; }
    // Where invoke answers too large for a script value wait for their page (large_replies.h).
    const std::shared_ptr<LargeReplies>& large_replies() const { return large_replies_; }
    // The session bus address for the web processes (see web_process_bus.h).
    const std::string& web_process_bus() const { return web_process_bus_; }

    explicit WebEnvironment(AssetProvider provider)
        : large_replies_(std::make_shared<LargeReplies>()),
          scheme_(std::move(provider), large_replies_) {}

    // The network process keeps the development certificate pin only while it runs; one
    // started anew after it ended (a crash, a hangup of the whole job) needs it again.
    void renew_certificate_pin() const;

  private:
    Status pin_certificate(const PinnedCertificate& pin);

    struct Pin {
        ownership::GObjectPtr<GTlsCertificate> certificate;
        std::string host;
    };
    std::optional<Pin> pin_;

    std::shared_ptr<LargeReplies> large_replies_;
    AssetScheme scheme_;
    std::unique_ptr<QuietBus> quiet_bus_;
    std::string web_process_bus_ = unreachable_bus_address;
    ownership::GObjectPtr<WebKitWebsiteDataManager> data_manager_;
    ownership::GObjectPtr<WebKitWebContext> context_;
    bool paints_without_compositing_ = false;
};

}  // namespace platform::shell::gtk
