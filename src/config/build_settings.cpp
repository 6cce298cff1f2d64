/*
 * Gives the embedded pinned certificate in PEM form when the build defines ZR_HAS_PINNED_CERT, and
 * an empty view otherwise.
 */
#include "config/build_settings.h"

#if ZR_HAS_PINNED_CERT
namespace zr::embedded {
std::string_view pinned_certificate_pem();
}  // namespace zr::embedded
#endif

namespace zr::config::build {

std::string_view pinned_certificate_pem() {
#if ZR_HAS_PINNED_CERT
    return zr::embedded::pinned_certificate_pem();
#else
    return {};
#endif
}

}  // namespace zr::config::build
