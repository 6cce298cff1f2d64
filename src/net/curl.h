#pragma once
// Ownership of libcurl handles, shared by every HTTP user of the program.

#include <curl/curl.h>

#include <memory>
#include <string>
#include <string_view>

namespace zr::net {

struct CurlEasyDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct CurlMultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct CurlSlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct CurlUrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
struct CurlStringDeleter {
    void operator()(char* text) const { curl_free(text); }
};

using CurlEasy = std::unique_ptr<CURL, CurlEasyDeleter>;
using CurlMulti = std::unique_ptr<CURLM, CurlMultiDeleter>;
using CurlSlist = std::unique_ptr<curl_slist, CurlSlistDeleter>;
using CurlUrl = std::unique_ptr<CURLU, CurlUrlDeleter>;
using CurlString = std::unique_ptr<char, CurlStringDeleter>;

// Initialises libcurl once per process; safe from any thread.
void ensure_curl_initialized();

// Appends one header line ("name: value") to list. False when libcurl is out of memory.
bool append_header(CurlSlist& list, const std::string& line);

// Makes easy trust `pem` (one or more certificates) in addition to the system's roots. Used
// only by development builds that pin the certificate of a loopback server. The text must
// outlive the transfer.
void trust_extra_certificates(CURL* easy, const std::string& pem);

}  // namespace zr::net
