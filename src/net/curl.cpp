/*
 * Shared libcurl helpers: one-time global initialisation, appending to an owned header list, and
 * two ways to shape which certificates a handle trusts. Extra certificates go in through libcurl's
 * TLS context callback, which receives the PEM text by pointer.
 */
#include "net/curl.h"

#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

namespace zr::net {
namespace {

// Adds every certificate of the PEM text to the store of the connection's TLS context.
CURLcode add_certificates(CURL*, void* ssl_ctx, void* user) {
    const auto* pem = static_cast<const std::string*>(user);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    // The memory BIO reads the text in place, so the string has to stay alive while the callback
    // runs.
    platform::ownership::Owned<BIO, BIO_free> bio(
        BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())));
    if (!bio || store == nullptr) {
        return CURLE_SSL_CERTPROBLEM;
    }
    // PEM blocks are read one after another until none is left; a text without any certificate
    // adds nothing and still succeeds.
    while (true) {
        platform::ownership::Owned<X509, X509_free> cert(
            PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr));
        if (!cert) {
            break;
        }
        X509_STORE_add_cert(store, cert.get());
    }
    return CURLE_OK;
}

}  // namespace

void ensure_curl_initialized() {
    // call_once makes concurrent first callers wait until the one initialisation has finished.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool append_header(CurlSlist& list, const std::string& line) {
    curl_slist* head = curl_slist_append(list.get(), line.c_str());
    if (head == nullptr) {
        return false;
    }
    // For a non-empty list, curl_slist_append returns the same head. So the old pointer is
    // released, not freed, before the owner takes the head.
    static_cast<void>(list.release());
    list.reset(head);
    return true;
}

void read_system_certificates_once(CURL* easy) {
    char* bundle = nullptr;
    if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &bundle) == CURLE_OK && bundle != nullptr) {
        // The folder is dropped only when a bundle is configured, so a handle without a bundle
        // keeps its folder.
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
}

void trust_extra_certificates(CURL* easy, const std::string& pem) {
    if (pem.empty()) {
        return;
    }
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &add_certificates);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, &pem);
}

}  // namespace zr::net
