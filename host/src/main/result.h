#pragma once

#include <optional>
#include <string>
#include <utility>

namespace qel::host {

// The value of an operation that only succeeds or fails.
struct Done {};

// A value or the text of what went wrong; callers must look before using it.
template <class T> class [[nodiscard]] Result {
  public:
    static Result success(T value) { return Result(std::move(value), {}); }
    static Result failure(std::string error) { return Result(std::nullopt, std::move(error)); }

    explicit operator bool() const { return value_.has_value(); }
    T& value() { return *value_; }
    const T& value() const { return *value_; }
    const std::string& error() const { return error_; }

  private:
    Result(std::optional<T> value, std::string error) : value_(std::move(value)), error_(std::move(error)) {}

    std::optional<T> value_;
    std::string error_;
};

// The operating system's description of an errno value, as users see it in
// file errors: "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

} // namespace qel::host
