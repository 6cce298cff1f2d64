#pragma once
// Ownership of libcurl handles, shared by every HTTP user of the program.

#include <curl/curl.h>

#include <string>
#include <string_view>

#include "ownership/ownership.h"

namespace zr::net {

using CurlEasy = platform::ownership::Owned<CURL, curl_easy_cleanup>;
using CurlMulti = platform::ownership::Owned<CURLM, curl_multi_cleanup>;
using CurlSlist = platform::ownership::Owned<curl_slist, curl_slist_free_all>;
using CurlUrl = platform::ownership::Owned<CURLU, curl_url_cleanup>;
using CurlString = platform::ownership::Owned<char, curl_free>;

// Initialises libcurl once per process; safe from any thread.
void ensure_curl_initialized();

// Appends one header line ("name: value") to list. False when libcurl is out of memory.
bool append_header(CurlSlist& list, const std::string& line);

// Makes easy take the system's roots from the certificate bundle alone, where libcurl has one,
// and not also from the certificate folder: then the roots are read once and kept with the
// multi handle for its later connections, instead of being read anew for each connection.
void read_system_certificates_once(CURL* easy);

// Makes easy trust `pem` (one or more certificates) in addition to the system's roots. Used
// only by development builds that pin the certificate of a loopback server. The text must
// outlive the transfer.
void trust_extra_certificates(CURL* easy, const std::string& pem);

}  // namespace zr::net
