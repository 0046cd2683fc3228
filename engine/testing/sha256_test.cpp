/*
 * Checks the SHA-256 helpers against fixed digests. Each DigestVector runs once through sha256_hex
 * in a single call, and once through a Sha256 object fed in uneven chunks; both must give the
 * vector's hex. Each parameter's name field becomes its test name suffix.
 */
#include "testing/sha256.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qel::testing {
namespace {

// Views the string's characters as bytes without copying, so the string must outlive the span.
std::span<const std::uint8_t> as_bytes(const std::string& text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// message is a std::string so that generated inputs, such as a million 'a' bytes, can sit beside
// literals.
struct DigestVector {
    const char* name;
    std::string message;
    const char* hex;
};

class Sha256Vectors : public ::testing::TestWithParam<DigestVector> {};

// The published vectors plus lengths on each side of the 56-byte point where
// the length field stops fitting in the last block.
INSTANTIATE_TEST_SUITE_P(
    Published, Sha256Vectors,
    ::testing::Values(
        DigestVector{"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestVector{"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestVector{"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestVector{"a55", std::string(55, 'a'),
                     "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
        DigestVector{"a56", std::string(56, 'a'),
                     "b35439a4ac6f0948b6d6f9e3c6af0f5f590ce20f1bde7090ef7970686ec6738a"},
        DigestVector{"a63", std::string(63, 'a'),
                     "7d3e74a05d7db15bce4ad9ec0658ea98e3f06eeecf16b4c6fff2da457ddc2f34"},
        DigestVector{"a64", std::string(64, 'a'),
                     "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
        DigestVector{"a65", std::string(65, 'a'),
                     "635361c48bb9eab14198e76ea8ab7f1a41685d6ad62aa9146d301d4f17eb0ae0"},
        DigestVector{"million_a", std::string(1000000, 'a'),
                     "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(Sha256Vectors, OneShotDigestMatches) {
    EXPECT_EQ(sha256_hex(as_bytes(GetParam().message)), GetParam().hex);
}

TEST_P(Sha256Vectors, UnevenChunksGiveTheSameDigest) {
    const std::span<const std::uint8_t> bytes = as_bytes(GetParam().message);
    Sha256 hash;
    std::size_t offset = 0;
    // Chunk sizes follow chunk * 3 % 97 + 1, so they stay between 1 and 97 (1, 4, 13, 40, 25, 76,
    // ...), and the last take is cut to what remains. An empty message makes no update call at
    // all, so finish runs on nothing.
    for (std::size_t chunk = 1; offset < bytes.size(); chunk = chunk * 3 % 97 + 1) {
        const std::size_t take = std::min(chunk, bytes.size() - offset);
        hash.update(bytes.subspan(offset, take));
        offset += take;
    }
    // Passes only if incremental updates and the one-shot call agree with the published hex for
    // the same bytes.
    EXPECT_EQ(to_hex(hash.finish()), GetParam().hex);
}

} // namespace
} // namespace qel::testing
