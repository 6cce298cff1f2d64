#include "update_support/https_server.h"

#include <httplib.h>

#include <stdexcept>

#include "update_support/programs.h"

namespace zr::update::testing {
namespace {

// The folder is held by `shared_ptr` because `TempDir` cannot be copied, and the struct has to
// leave the initializing lambda; the files stay on disk as long as the static holds it.
struct Certificates {
    std::shared_ptr<TempDir> dir = std::make_shared<TempDir>();
    std::string ca_pem;
    std::string cert_path;
    std::string key_path;
};

// A CA and a certificate for 127.0.0.1 signed by it, made once per test program.
const Certificates& certificates() {
    // A function-local static, so the openssl runs happen once; if they throw, a later call tries
    // the initialization again.
    static const Certificates made = [] {
        Certificates c;
        auto file = [&](const char* name) { return (c.dir->path() / name).string(); };
        write_file(file("ext.cnf"),
                   "subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n");
        // Three steps chained with `&&`, each of which needs the files of the one before: a
        // self-signed CA, a server key with a signing request, and the request signed by the CA
        // with the extension file. The first failure stops the chain. `-nodes` leaves the keys
        // without a passphrase.
        bool ok =
            run_program({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", file("ca.key"),
                         "-out", file("ca.pem"), "-days", "2", "-subj", "/CN=zr update test CA"}) &&
            run_program({"openssl", "req", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", file("server.key"),
                         "-out", file("server.csr"), "-subj", "/CN=127.0.0.1"}) &&
            run_program({"openssl", "x509", "-req", "-in", file("server.csr"), "-CA",
                         file("ca.pem"), "-CAkey", file("ca.key"), "-CAcreateserial", "-out",
                         file("server.pem"), "-days", "2", "-extfile", file("ext.cnf")});
        if (!ok) {
            throw std::runtime_error("openssl could not make the test certificates");
        }
        // The CA goes out as PEM text for clients, while the server gets file paths because
        // `SSLServer` loads them from disk.
        c.ca_pem = read_file(file("ca.pem"));
        c.cert_path = file("server.pem");
        c.key_path = file("server.key");
        return c;
    }();
    return made;
}

}  // namespace

HttpsServer::HttpsServer(bool tls) : tls_(tls) {
    if (tls) {
        server_ = std::make_unique<httplib::SSLServer>(certificates().cert_path.c_str(),
                                                       certificates().key_path.c_str());
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // The regex ".*" matches every path, and unprogrammed paths answer 404 "not here".
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Route found(404, "not here", "text/plain");
        {
            // The lock covers only the recording and the lookup. The route is copied out, so a
            // delayed answer does not block `route()`, `requests()` or other requests.
            std::lock_guard lock(mutex_);
            requests_.push_back({request.path, request.get_header_value("User-Agent"),
                                 request.get_header_value("Accept")});
            if (auto it = routes_.find(request.path); it != routes_.end()) {
                found = it->second;
            }
        }
        std::this_thread::sleep_for(found.delay);
        response.status = found.status;
        if (!found.location.empty()) {
            response.set_header("Location", found.location);
        }
        // A 204 gets no body.
        if (found.status != 204) {
            response.set_content(found.body, found.content_type.c_str());
        }
    });
    // Binding to port 0 lets the system pick a free port, so parallel test programs do not
    // collide; a value of 0 or below means failure.
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) {
        throw std::runtime_error("the test server cannot listen on 127.0.0.1");
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) {
        std::this_thread::yield();  // stop() before the loop runs would be lost
    }
}

HttpsServer::~HttpsServer() {
    // `listen_after_bind` blocks its thread until `stop`, so stop has to come before join, or join
    // never returns.
    server_->stop();
    thread_.join();
}

const std::string& HttpsServer::ca_pem() {
    // Being static, this can be called before any server exists, and it generates the certificates
    // on first use.
    return certificates().ca_pem;
}

std::string HttpsServer::url(const std::string& path) const {
    return std::string(tls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + path;
}

void HttpsServer::route(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    // A later call for the same path replaces the earlier route, and the next request sees it.
    routes_[path] = std::move(route);
}

std::vector<RecordedRequest> HttpsServer::requests() const {
    std::lock_guard lock(mutex_);
    // Returns a copy taken under the lock, so the caller can inspect it while the handler thread
    // keeps appending.
    return requests_;
}

}  // namespace zr::update::testing
