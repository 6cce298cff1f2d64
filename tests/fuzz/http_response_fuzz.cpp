// Hostile server answers: the response record is made from any headers and any body, the body
// as text or JSON and as Base64 for "blob", and it always goes to the page as JSON text.
//
// Input: header lines "name: value" up to an empty line, then the body.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/http_request.h"
#include "bridge/text_codec.h"

namespace {

using namespace zr::bridge;

HttpResult result_of(std::string_view input) {
    HttpResult result{200, {}, {}, "http://127.0.0.1/"};
    while (!input.empty()) {
        std::size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
        if (line.empty()) {
            break;
        }
        std::size_t colon = line.find(':');
        std::string_view value = colon == std::string_view::npos ? "" : line.substr(colon + 1);
        result.headers.emplace_back(ascii_lower(line.substr(0, colon)),
                                    std::string(value.substr(value.starts_with(' ') ? 1 : 0)));
    }
    result.body = std::string(input);
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    for (bool blob : {false, true}) {
        HttpResult result = result_of(input);
        std::string body = result.body;
        auto record = http_response_record(std::move(result), blob);
        for (const auto& [name, value] : record["headers"].items()) {
            const auto& text = value.get_ref<const std::string&>();
            for (char c : text) {
                if (c != '\t' && (c < 0x20 || c > 0x7E)) {
                    std::abort();  // only visible ASCII reaches the page
                }
            }
        }
        if (blob && record["data"] != base64_encode(body)) {
            std::abort();
        }
        static_cast<void>(record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    }
    return 0;
}
