#include "shell/gtk/web_environment.h"

namespace platform::shell::gtk {
namespace {

using ownership::CharPtr;
using ownership::ErrorSlot;
using ownership::GObjectPtr;

std::string join(const char* base, const std::string& name) {
    CharPtr path(g_build_filename(base, name.c_str(), nullptr));
    return path.get();
}

}  // namespace

DataFolders data_folders_for(const std::string& app_identifier) {
    return {join(g_get_user_data_dir(), app_identifier),
            join(g_get_user_cache_dir(), app_identifier)};
}

Result<std::unique_ptr<WebEnvironment>> WebEnvironment::create(const Context& context) {
    if (!context.assets) {
        return make_error("the context has no asset provider");
    }
    auto environment = std::make_unique<WebEnvironment>(context.assets);
    // Without the stand-in the web processes get no session bus at all.
    if (auto bus = QuietBus::start()) {
        environment->quiet_bus_ = std::move(bus).value();
        environment->web_process_bus_ = environment->quiet_bus_->address();
    }
    DataFolders folders = data_folders_for(context.app_identifier);
    environment->data_manager_ = GObjectPtr<WebKitWebsiteDataManager>::adopt(
        webkit_website_data_manager_new("base-data-directory", folders.data.c_str(),
                                        "base-cache-directory", folders.cache.c_str(), nullptr));
    environment->context_ = GObjectPtr<WebKitWebContext>::adopt(
        webkit_web_context_new_with_website_data_manager(environment->data_manager_.get()));
    WebKitWebContext* web_context = environment->context_.get();
    // The network process keeps a copy of each HTTP answer for the disk cache while passing it
    // on, whatever the answer's Cache-Control, and drops it only past an eighth of the cache's
    // size: under the default model (a 1 GiB cache with 16 GB of free disk or more) a station
    // left playing grew by about twice its bit rate for over two hours. This model's cache
    // (75 MiB with 16 GB of free disk or more, 20 to 40 MiB with less) drops an endless stream's
    // copy within minutes. The document viewer's has no disk cache, so no copy, and keeps a
    // memory cache but no resources that no page uses and no back/forward cache; under it the
    // page's start took half a second longer.
    webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    environment->scheme_.register_on(web_context);
    std::string scheme(local_scheme);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    if (context.pinned_certificate) {
        if (Status status = environment->pin_certificate(*context.pinned_certificate); !status) {
            return status.error();
        }
    }
    return environment;
}

WebEnvironment::~WebEnvironment() = default;

Status WebEnvironment::pin_certificate(const PinnedCertificate& pin) {
    ErrorSlot error;
    auto certificate = GObjectPtr<GTlsCertificate>::adopt(g_tls_certificate_new_from_pem(
        pin.pem.c_str(), static_cast<gssize>(pin.pem.size()), error.out()));
    if (!certificate) {
        return make_error("the pinned certificate cannot be read: " + error.message());
    }
    // Exactly this certificate for exactly this host; every other TLS error still fails.
    pin_ = Pin{std::move(certificate), pin.host.substr(0, pin.host.rfind(':'))};
    renew_certificate_pin();
    return {};
}

void WebEnvironment::renew_certificate_pin() const {
    if (pin_) {
        webkit_web_context_allow_tls_certificate_for_host(context_.get(), pin_->certificate.get(),
                                                          pin_->host.c_str());
    }
}

}  // namespace platform::shell::gtk
