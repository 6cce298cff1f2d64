/*
 * Builds a throwaway certificate chain by running the openssl command three times in a folder the
 * caller owns, then serves that chain over HTTPS. make_test_certificates writes a self-signed CA,
 * then a server key and request, then a server certificate signed by that CA whose extension file
 * names 127.0.0.1. start_tls_server loads the server pair into an httplib::SSLServer wrapped in a
 * LoopbackServer. Clients trust the chain through ca_file or ca_pem.
 */
#pragma once
// A certificate authority made for one test, and a server certificate it signed for 127.0.0.1,
// made with the openssl program, and a loopback HTTPS server that shows that certificate.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "child_process.h"
#include "loopback_server.h"

struct TestCertificates {
    std::filesystem::path ca_file;
    std::filesystem::path certificate_file;
    std::filesystem::path key_file;
    // The CA certificate's PEM text, read back from ca_file.
    std::string ca_pem;
};

inline TestCertificates make_test_certificates(const std::filesystem::path& folder) {
    auto at = [&](const char* name) { return (folder / name).string(); };
    std::ofstream(at("server.ext")) << "subjectAltName=IP:127.0.0.1\n"
                                       "basicConstraints=CA:FALSE\n"
                                       "extendedKeyUsage=serverAuth\n";
    const std::vector<std::string> ec_key = {"-newkey", "ec", "-pkeyopt",
                                             "ec_paramgen_curve:prime256v1", "-nodes"};
    auto with_key = [&](std::vector<std::string> arguments) {
        // Splices the key options in after the first two arguments, so {"openssl","req","-x509",…}
        // becomes {"openssl","req","-newkey","ec",…,"-nodes","-x509",…}; -nodes leaves the key
        // unencrypted.
        arguments.insert(arguments.begin() + 2, ec_key.begin(), ec_key.end());
        return arguments;
    };
    // && stops at the first failed step, since each step needs the files written by the one before
    // it.
    bool made =
        test_peers::run(with_key({"openssl", "req", "-x509", "-keyout", at("ca.key"), "-out",
                                  at("ca.pem"), "-days", "2", "-subj", "/CN=Zentrova Test CA",
                                  "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                  "keyUsage=critical,keyCertSign,cRLSign"})) &&
        test_peers::run(with_key({"openssl", "req", "-keyout", at("server.key"), "-out",
                                  at("server.csr"), "-subj", "/CN=127.0.0.1"})) &&
        test_peers::run({"openssl", "x509", "-req", "-in", at("server.csr"), "-CA", at("ca.pem"),
                         "-CAkey", at("ca.key"), "-CAcreateserial", "-out", at("server.pem"),
                         "-days", "2", "-extfile", at("server.ext")});
    if (!made) {
        throw std::runtime_error("openssl could not make the test certificates");
    }
    std::ifstream ca(at("ca.pem"));
    return {at("ca.pem"), at("server.pem"), at("server.key"),
            std::string(std::istreambuf_iterator<char>(ca), std::istreambuf_iterator<char>())};
}

// A loopback HTTPS server with the certificate `certificates` signed for 127.0.0.1, answering
// "/" with `body` of `content_type`; started.
inline std::unique_ptr<LoopbackServer> start_tls_server(const TestCertificates& certificates,
                                                        std::string body,
                                                        std::string content_type) {
    auto server = std::make_unique<LoopbackServer>(
        std::make_unique<httplib::SSLServer>(certificates.certificate_file.c_str(),
                                             certificates.key_file.c_str()),
        "https");
    // body and content_type are moved into the handler, so they live as long as the server rather
    // than this call.
    server->server().Get("/", [body = std::move(body), content_type = std::move(content_type)](
                                  const httplib::Request&, httplib::Response& res) {
        res.set_content(body, content_type);
    });
    server->start();
    return server;
}
