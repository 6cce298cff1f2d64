/*
 * Turns the radio host and a PEM text into the shell's certificate pin, keyed by the host without
 * its port.
 */
#include "config/pinned_certificate.h"

namespace zr::config {

// Examples: "localhost:8443" has a single colon, so it gives "localhost"; "[::1]:8443" has its
// last colon after the bracket, so it gives "[::1]"; "[::1]" and a bare "::1" stay whole, since no
// colon follows the bracket and the bare address has more than one colon.
std::string host_part(std::string_view host_and_port) {
    const std::size_t bracket = host_and_port.rfind(']');
    const std::size_t colon = host_and_port.rfind(':');
    const bool has_port =
        colon != std::string_view::npos &&
        (bracket == std::string_view::npos ? host_and_port.find(':') == colon : colon > bracket);
    return std::string(has_port ? host_and_port.substr(0, colon) : host_and_port);
}

std::optional<platform::shell::PinnedCertificate> pinned_certificate(std::string_view radio_host,
                                                                     std::string_view pem) {
    if (pem.empty()) {
        return std::nullopt;
    }
    return platform::shell::PinnedCertificate{host_part(radio_host), std::string(pem)};
}

}  // namespace zr::config
