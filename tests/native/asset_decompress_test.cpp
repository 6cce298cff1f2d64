/*
 * Round-trips data through embed::compress_block and decompress and checks that decompress returns
 * nullopt for truncated, padded, doubled or garbage streams. The sample generator mixes text that
 * repeats with pseudo-random bytes, so compressed sizes vary widely with the input.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "assets/decompress.h"
#include "embed-assets/compression.h"

namespace zr::assets {
namespace {

// Text that compresses well followed by noise that does not, so streams of every size come out.
std::string sample(std::size_t size, unsigned seed) {
    // A fixed seed keeps every sample reproducible from one run to the next.
    std::mt19937 random(seed);
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        // The first half cycles through the 15 characters of the phrase; the second half is
        // generator output cut down to a char.
        out.push_back(i < size / 2 ? "zentrova radio "[i % 15] : static_cast<char>(random()));
    }
    return out;
}

class RoundTrip : public ::testing::TestWithParam<std::size_t> {};

TEST_P(RoundTrip, GivesBackThePlainBytes) {
    // The size doubles as the seed, so each parameter gets its own noise.
    const std::string plain = sample(GetParam(), static_cast<unsigned>(GetParam()));
    const std::string compressed = embed::compress_block(plain);
    EXPECT_EQ(decompress(compressed), plain);
}

// Sizes around the decoder's chunk, and output many times larger than its input.
INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         ::testing::Values(0, 1, 100, 4095, 4096, 4097, 8192, 8193, 30000, 200000));

TEST(Decompress, HighlyCompressibleDataGrowsItsBuffer) {
    const std::string plain(3'000'000, 'a');
    const std::string compressed = embed::compress_block(plain);
    // Three million equal bytes compress to under 100, so the output is more than 30,000 times the
    // input and the decoder has to grow its buffer many times.
    ASSERT_LT(compressed.size(), 100U);
    EXPECT_EQ(decompress(compressed), plain);
}

TEST(Decompress, RefusesDamagedStreams) {
    const std::string plain = sample(50000, 7);
    const std::string compressed = embed::compress_block(plain);
    // The stream must span more than two decode chunks so that the cuts at chunk boundaries fall
    // inside it.
    ASSERT_GT(compressed.size(), decode_chunk_size * 2);
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, decode_chunk_size,
                            decode_chunk_size + 1, compressed.size() - 1}) {
        EXPECT_EQ(decompress(compressed.substr(0, cut)), std::nullopt) << "cut at " << cut;
    }
    // Bytes after the end of the stream, whether one stray byte or a whole second stream, make the
    // result nullopt instead of being ignored.
    EXPECT_EQ(decompress(compressed + '\0'), std::nullopt) << "stray byte";
    EXPECT_EQ(decompress(compressed + compressed), std::nullopt) << "two streams";
    EXPECT_EQ(decompress(std::string(64, '\xFF')), std::nullopt) << "garbage";
}

TEST(Compress, IsDeterministic) {
    for (const std::string& plain :
         {sample(10000, 1), std::string("\xFF\xD8\xFF") + sample(9000, 2)}) {
        EXPECT_EQ(embed::compress_block(plain), embed::compress_block(plain));
    }
}

}  // namespace
}  // namespace zr::assets
