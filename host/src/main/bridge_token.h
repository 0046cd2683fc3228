#pragma once

#include <string>
#include <string_view>

namespace qel::host {

// A secret made fresh at every launch and handed only to the application's
// own top-level page. Calls to the command bridge and to the binary file path
// must present it, so frames and pages of other origins cannot use either.
class BridgeToken {
  public:
    BridgeToken(); // 32 random bytes from the kernel, as hex
    explicit BridgeToken(std::string value) : value_(std::move(value)) {}

    const std::string& value() const { return value_; }
    // Compares in constant time so the secret cannot be guessed byte by byte.
    bool matches(std::string_view candidate) const;

  private:
    std::string value_;
};

} // namespace qel::host
