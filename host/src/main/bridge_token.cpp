/*
 * Builds a per-launch secret from 32 kernel random bytes, written as 64 lower-case hex digits. It
 * checks a presented token against it without stopping at the first differing character.
 */
#include "main/bridge_token.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/random.h>

namespace qel::host {

BridgeToken::BridgeToken() {
    std::uint8_t bytes[32];
    std::size_t filled = 0;
    while (filled < sizeof bytes) {
        ssize_t n = ::getrandom(bytes + filled, sizeof bytes - filled, 0);
        // getrandom may return fewer bytes than asked, so the loop resumes at filled; zero or an
        // error aborts instead of leaving a short token.
        if (n <= 0) {
            std::fprintf(stderr, "QEL Dozaze: no randomness available for the command bridge\n");
            std::abort();
        }
        filled += static_cast<std::size_t>(n);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::uint8_t b : bytes) {
        value_ += kHex[b >> 4];
        value_ += kHex[b & 15];
    }
}

bool BridgeToken::matches(std::string_view candidate) const {
    if (candidate.size() != value_.size())
        return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < value_.size(); ++i)
        difference |= static_cast<unsigned char>(value_[i] ^ candidate[i]);
    return difference == 0;
}

} // namespace qel::host
