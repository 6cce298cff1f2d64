// Writes a file that looks to the asset pipeline like a video clip: an MP4 file-type box, then
// pseudo-random bytes that hardly compress, with short repeated runs as in real media.
//
// make-media-like OUTPUT SIZE

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

namespace {

std::string media_like(std::size_t size) {
    std::string out(
        "\x00\x00\x00\x18"
        "ftypmp42\x00\x00\x00\x00"
        "mp42isom",
        24);
    std::uint64_t state = 0x2026102026102026ULL;
    while (out.size() < size) {
        // xorshift64*: fixed seed, so every build writes the same bytes.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        const std::uint64_t value = state * 0x2545F4914F6CDD1DULL;
        if (out.size() % 4096 < 64) {
            out.push_back(static_cast<char>(out.size() % 8));
        } else {
            out.push_back(static_cast<char>(value >> 56));
        }
    }
    out.resize(size);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make-media-like OUTPUT SIZE\n";
        return 2;
    }
    const std::string bytes = media_like(std::strtoull(argv[2], nullptr, 10));
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return out ? 0 : 1;
}
