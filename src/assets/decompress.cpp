/*
 * Decodes a brotli stream into a string, giving one decoder the input in fixed-size chunks.
 * decompress keeps count of how much input each chunk used; decode_chunk calls the decoder on one
 * chunk until it needs no more output space, doubling the buffer each time it is full. Success
 * counts only when the stream ends exactly at the input's end.
 */
#include "assets/decompress.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

#include "ownership/ownership.h"

namespace zr::assets {
namespace {

using Decoder = platform::ownership::Owned<BrotliDecoderState, BrotliDecoderDestroyInstance>;

const std::uint8_t* bytes_of(std::string_view text) {
    return reinterpret_cast<const std::uint8_t*>(text.data());
}

// Runs the decoder over one chunk of input, growing `out` while it asks for more room.
BrotliDecoderResult decode_chunk(BrotliDecoderState* decoder, std::string_view chunk,
                                 std::string& out, std::size_t& written, std::size_t& left) {
    const std::uint8_t* next_in = bytes_of(chunk);
    std::size_t avail_in = chunk.size();
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        if (written == out.size()) {
            // Doubling keeps resizes few: a 1000-byte input that decodes to 5000 bytes grows the
            // buffer to 2000, 4000 and then 8000.
            out.resize(std::max<std::size_t>(1, out.size() * 2));
        }
        std::size_t avail_out = out.size() - written;
        auto* next_out = reinterpret_cast<std::uint8_t*>(out.data() + written);
        result = BrotliDecoderDecompressStream(decoder, &avail_in, &next_in, &avail_out, &next_out,
                                               nullptr);
        // The decoder lowers avail_out by what it wrote, so the total is worked out again from the
        // buffer size instead of being added up.
        written = out.size() - avail_out;
    }
    left = avail_in;
    return result;
}

}  // namespace

std::optional<std::string> decompress(std::string_view compressed) {
    Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) {
        return std::nullopt;
    }
    std::string out(compressed.size(), '\0');
    std::size_t written = 0;
    std::size_t consumed = 0;
    while (consumed < compressed.size()) {
        const std::string_view chunk = compressed.substr(consumed, decode_chunk_size);
        std::size_t left = 0;
        const BrotliDecoderResult result = decode_chunk(decoder.get(), chunk, out, written, left);
        // Bytes the decoder left unread are not counted, so the next chunk starts right after the
        // last byte it took.
        consumed += chunk.size() - left;
        if (result == BROTLI_DECODER_RESULT_SUCCESS) {
            if (consumed != compressed.size()) {
                return std::nullopt;
            }
            out.resize(written);
            return out;
        }
        if (result != BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            return std::nullopt;
        }
    }
    // The input ran out while the decoder still wanted more, so the stream was truncated; empty
    // input also ends here.
    return std::nullopt;
}

}  // namespace zr::assets
