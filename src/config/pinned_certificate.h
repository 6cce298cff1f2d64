#pragma once
// Development builds only: the certificate the web views and HTTP clients trust for the
// loopback radio host.

#include <optional>
#include <string>
#include <string_view>

#include "shell/context.h"

namespace zr::config {

// "host[:port]" without its port; an IPv6 address keeps its brackets ("[::1]").
std::string host_part(std::string_view host_and_port);

// The pin for the radio host, or none when `pem` is empty.
std::optional<platform::shell::PinnedCertificate> pinned_certificate(std::string_view radio_host,
                                                                     std::string_view pem);

}  // namespace zr::config
